// Recovery copies offered after a vault load, or when a note with a copy the
// user has not seen is opened, then restored or discarded. A copy whose text
// is already on disk is cleared without an offer; a restore over a note that
// changed since the copy's text was based on it goes to the conflict view,
// never straight to disk.

import type { NoteSnapshot, RecoveryBackup } from "../api/types";
import { errorText } from "../api/bridge";
import type { NoteDocument } from "../model/note";
import { readInto, unlistedNote } from "./noteTexts";
import type { SessionHost } from "./sessionHost";
import { discardConfirm } from "./texts";

/** What the offers touch of the session. */
export type RecoveryHost = Pick<
  SessionHost,
  | "api" | "confirm" | "settings" | "now" | "showError"
  | "state" | "update"
  | "pipeline" | "copies" | "conflicts" | "editable"
>;

export class RecoveryOffers {
  constructor(
    private readonly host: RecoveryHost,
    /** Starts or restarts the note's autosave pause, the way an edit does. */
    private readonly scheduleSave: (doc: NoteDocument) => void,
  ) {}

  /**
   * Offers the newest copy that differs from its note on disk, unless the
   * load opened a note whose own copy it offers already; `current` turns
   * false once a newer load has begun.
   */
  async offer(backups: RecoveryBackup[], current: () => boolean): Promise<void> {
    const { host } = this;
    const shown = host.state().offeredRecovery;
    if (shown && shown.path === host.state().activePath && backups.includes(shown)) return;
    for (const copy of backups) {
      const disk = await host.api().readSnapshot(copy.path).catch(() => undefined);
      if (!current()) return;
      if (disk?.content !== copy.content) {
        host.update({ offeredRecovery: copy });
        return;
      }
      // Version 0: a copy this page stored since the listing is newer and stays.
      await host.copies.clear(copy.path, 0, copy.content).catch(() => undefined);
    }
    host.update({ offeredRecovery: null });
  }

  /**
   * Puts the offered copy's text back into its note: as an edit when the note
   * is unchanged since the copy's text was based on it, else (or when that is
   * not known) into the conflict view beside the disk text.
   */
  restore = async (): Promise<void> => {
    const { host } = this;
    const copy = host.state().offeredRecovery;
    if (!copy || !host.state().vault) return;
    const { path } = copy;
    const listed = host.state().notes.find((note) => note.path === path);
    let disk: NoteSnapshot | undefined;
    try {
      await host.pipeline.flush([path]);
      disk = await host.api().readSnapshot(path);
    } catch (error) {
      // A listed note that cannot be read is not restored over blind; an unlisted one is made anew.
      if (listed) {
        host.showError(errorText(error));
        return;
      }
    }
    if (disk?.content === copy.content) {
      await host.copies.clear(path, undefined, disk.content).catch(() => undefined);
      host.update({ offeredRecovery: null });
      return;
    }
    const now = host.now();
    const local = { ...readInto(listed ?? unlistedNote(path, host.settings().dailyDirectory, now), copy.content), updatedAt: now };
    const notes = listed ? host.state().notes.map((note) => (note.path === path ? local : note)) : [local, ...host.state().notes];
    host.editable.markRead(path);
    // The copy's text is in the note now; its next copy may replace it.
    host.copies.restored(copy, host.pipeline.version(path));
    if (disk === undefined || host.copies.base(path) === disk.modifiedAt) {
      if (disk) host.pipeline.times.set(path, disk.modifiedAt);
      host.update({ notes, activePath: path, offeredRecovery: null });
      this.scheduleSave(local);
      return;
    }
    host.conflicts.start(local, host.pipeline.version(path), { content: disk.content, modifiedAt: disk.modifiedAt });
    host.update({ notes, activePath: path, offeredRecovery: null, activeConflict: host.conflicts.view(path), saveState: "error" });
  };

  discard = async (): Promise<void> => {
    const { host } = this;
    const copy = host.state().offeredRecovery;
    if (!copy || !(await host.confirm(discardConfirm(copy.path)))) return;
    try {
      await host.copies.discard(copy.path);
      const dropped = host.pipeline.discardUnsaved(copy.path, copy.content);
      const { offeredRecovery, failedSave } = host.state();
      host.update({
        offeredRecovery: offeredRecovery === copy ? null : offeredRecovery,
        // The failed version went with the copy: nothing is left to retry.
        ...(dropped && failedSave?.path === copy.path ? { failedSave: null, failedSaveCopied: false } : {}),
      });
    } catch (error) {
      host.showError(errorText(error));
    }
  };
}
