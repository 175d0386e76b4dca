// Recovery copies offered after a vault load, every one whose text is not
// its note's on disk, or when a note with a copy the user has not seen is
// opened; each is then restored, compared or discarded. A copy whose text is
// already on disk is cleared without an offer; a restore over a note that
// changed since the copy's text was based on it goes to the conflict view,
// never straight to disk. A copy too large to restore is only named: its
// file stays where it is.

import type { NoteSnapshot, RecoveryBackup } from "../api/types";
import { errorText } from "../api/bridge";
import type { NoteDocument } from "../model/note";
import { readInto, unlistedNote } from "./noteTexts";
import type { SessionHost } from "./sessionHost";
import { withoutOffer, type RecoveryOffer } from "./sessionState";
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

  /** Offers every copy that differs from its note on disk, newest first; `current` turns false once a newer load has begun. */
  async offer(backups: RecoveryBackup[], current: () => boolean): Promise<void> {
    const { host } = this;
    const offers: RecoveryOffer[] = [];
    for (const copy of backups) {
      if (copy.tooLarge) {
        offers.push({ ...copy, diskContent: null });
        continue;
      }
      const disk = await host.api().readSnapshot(copy.path).catch(() => undefined);
      if (!current()) return;
      if (disk?.content !== copy.content) {
        offers.push({ ...copy, diskContent: disk?.content ?? null });
        continue;
      }
      // Version 0: a copy this page stored since the listing is newer and stays.
      await host.copies.clear(copy.path, 0, copy.content).catch(() => undefined);
    }
    if (current()) host.update({ offeredRecoveries: offers });
  }

  /**
   * Puts the offered copy's text back into its note: as an edit when the note
   * is unchanged since the copy's text was based on it, else (or when that is
   * not known) into the conflict view beside the disk text.
   */
  restore = async (path: string): Promise<void> => {
    const { host } = this;
    const copy = this.offered(path);
    if (!copy || copy.tooLarge || !host.state().vault) return;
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
    const offers = withoutOffer(host.state().offeredRecoveries, path);
    if (disk?.content === copy.content) {
      await host.copies.clear(path, undefined, disk.content).catch(() => undefined);
      host.update({ offeredRecoveries: offers });
      return;
    }
    const now = host.now();
    const local = { ...readInto(listed ?? unlistedNote(path, host.settings().dailyDirectory, now), copy.content), updatedAt: now };
    const notes = listed ? host.state().notes.map((note) => (note.path === path ? local : note)) : [local, ...host.state().notes];
    host.editable.markRead(path);
    // The copy's text is in the note now; its next copy may replace it.
    host.copies.restored(copy, host.pipeline.version(path));
    if (disk === undefined || host.copies.base(path) === disk.modifiedAt) {
      if (disk) host.pipeline.sawDisk(path, disk.modifiedAt);
      host.update({ notes, activePath: path, offeredRecoveries: offers });
      this.scheduleSave(local);
      return;
    }
    host.conflicts.start(local, host.pipeline.version(path), { content: disk.content, modifiedAt: disk.modifiedAt });
    host.update({ notes, activePath: path, offeredRecoveries: offers, activeConflict: host.conflicts.view(path) });
  };

  discard = async (path: string): Promise<void> => {
    const { host } = this;
    const copy = this.offered(path);
    if (!copy || copy.tooLarge || !(await host.confirm(discardConfirm(path)))) return;
    try {
      await host.copies.discard(path);
      // The failed version went with the copy: nothing is left to retry.
      host.pipeline.discardUnsaved(path, copy.content);
      host.update({ offeredRecoveries: withoutOffer(host.state().offeredRecoveries, path) });
    } catch (error) {
      host.showError(errorText(error));
    }
  };

  /** The user has read that a copy is too large to restore: its offer goes for this run, its file stays. */
  dismiss = (path: string): void => {
    const { host } = this;
    if (!this.offered(path)?.tooLarge) return;
    host.update({ offeredRecoveries: withoutOffer(host.state().offeredRecoveries, path) });
  };

  private offered(path: string): RecoveryOffer | undefined {
    return this.host.state().offeredRecoveries.find((offer) => offer.path === path);
  }
}
