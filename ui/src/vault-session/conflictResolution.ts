// The three ways out of a write conflict, and reading its disk text again.
// Each runs in the write chain after every write queued before it; the note
// takes no edits while it runs. Nothing is written over a disk text the user
// was not shown.

import { errorText } from "../api/bridge";
import { serializeNote } from "../model/note";
import type { DiskRead } from "./conflicts";
import { localCopyPlace, readInto } from "./noteTexts";
import type { SessionHost } from "./sessionHost";
import { withoutOffer, type SessionState } from "./sessionState";
import { overwriteConfirm } from "./texts";

/** What a resolution touches of the session. */
export type ResolutionHost = Pick<
  SessionHost,
  | "api" | "confirm" | "now" | "showError"
  | "state" | "update"
  | "pipeline" | "copies" | "conflicts" | "editable" | "acceptEntries" | "ownChange"
>;

export class ConflictResolver {
  constructor(
    private readonly host: ResolutionHost,
    /** Starts opening a note the way a click does, answered with the opening. */
    private readonly opener: () => (path: string) => Promise<void>,
  ) {}

  /** Takes the disk version; the local version is dropped. */
  reloadFromDisk = async (): Promise<void> => {
    const conflict = this.host.state().activeConflict;
    if (!conflict) return;
    const { path } = conflict.local;
    await this.resolve(path, async () => {
      const { host } = this;
      const snapshot = await host.api().readSnapshot(path);
      await host.copies.clear(path, undefined, snapshot.content);
      host.pipeline.sawDisk(path, snapshot.modifiedAt);
      host.conflicts.settle(path);
      // A version typed since the note was reopened and not yet written goes with the local side: the note shows the disk text.
      host.pipeline.dropUnsaved(path);
      host.editable.markRead(path);
      const now = host.now();
      return {
        notes: host.state().notes.map((note) => (note.path === path ? { ...readInto(note, snapshot.content), updatedAt: now } : note)),
      };
    });
  };

  /** Saves the local version as a new note beside the conflicted one and opens it. */
  keepLocalCopy = async (): Promise<void> => {
    const { host } = this;
    const conflict = host.state().activeConflict;
    if (!conflict || !host.state().vault) return;
    const { path } = conflict.local;
    const open = this.opener();
    let copyPath = "";
    await host.ownChange(() =>
      this.resolve(path, async () => {
        const local = host.conflicts.local(path) ?? conflict.local;
        const { folder, name } = localCopyPlace(path, local.title);
        copyPath = await host.api().createNote(folder, name, serializeNote(local));
        await host.copies.clear(path);
        host.conflicts.settle(path);
        host.pipeline.retryNow();
        return {};
      }),
    );
    if (copyPath) await open(copyPath);
  };

  /**
   * Writes the local version over the disk version the user was shown, after
   * a confirmation. A disk text that changed again since is shown instead of
   * being overwritten unseen, and nothing is offered while it cannot be read.
   */
  overwriteDisk = async (): Promise<void> => {
    const { host } = this;
    const conflict = host.state().activeConflict;
    if (!conflict || conflict.diskContent === null) return;
    const { path } = conflict.local;
    if (!(await host.confirm(overwriteConfirm(path)))) return;
    await this.resolve(path, async () => {
      const api = host.api();
      const local = host.conflicts.local(path) ?? conflict.local;
      const text = serializeNote(local);
      const result = await api.writeChecked(path, text, host.conflicts.diskTime(path) ?? null, false);
      if (result.status !== "saved") {
        await this.readDisk(path);
        return undefined;
      }
      host.pipeline.sawDisk(path, result.modifiedAt);
      await host.copies.clear(path, undefined, text);
      host.conflicts.settle(path);
      host.pipeline.retryNow();
      host.acceptEntries(await api.listEntries());
      return {};
    });
  };

  /** Reads the conflicted note's disk text again, after it could not be read. */
  rereadDisk = async (): Promise<void> => {
    const conflict = this.host.state().activeConflict;
    if (conflict) await this.readDisk(conflict.local.path);
  };

  private async readDisk(path: string): Promise<void> {
    const { host } = this;
    let disk: DiskRead;
    try {
      const snapshot = await host.api().readSnapshot(path);
      disk = { content: snapshot.content, modifiedAt: snapshot.modifiedAt };
    } catch (error) {
      disk = { error: errorText(error) };
    }
    host.conflicts.setDisk(path, disk);
    if (host.state().activeConflict?.local.path === path) host.update({ activeConflict: host.conflicts.view(path) });
  }

  /**
   * Runs a resolution; `job` answers the state to show once resolved, or
   * nothing when the conflict stays open. Edits made in the conflict are part
   * of its local version; those made after the note was opened again are
   * written first.
   */
  private async resolve(path: string, job: () => Promise<Partial<SessionState> | undefined>): Promise<void> {
    const { host } = this;
    this.lock(path);
    if (host.conflicts.routes(path)) host.pipeline.drop(path);
    else void host.pipeline.flush([path]);
    try {
      const patch = await host.pipeline.chain.exclusive(job);
      if (!patch) return;
      const offers = host.state().offeredRecoveries;
      host.update({
        ...patch,
        activeConflict: null,
        // The resolution removed the note's copy, and its offer goes with it, unless it holds a text the user has not seen.
        offeredRecoveries: host.copies.unshown(path) ? offers : withoutOffer(offers, path),
      });
    } catch (error) {
      host.showError(errorText(error));
    } finally {
      this.lock(null);
    }
  }

  /** The note that takes no edits while its conflict is resolved, or null once it is done. */
  private lock(path: string | null): void {
    this.host.editable.resolving(path);
    // An update derives `readOnly` again, so the page shows the lock at once.
    this.host.update({});
  }
}
