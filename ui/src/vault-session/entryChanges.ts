// Renames, moves, removals and creations of notes and folders made by the
// page. Each runs once every pending edit is written, alone in the write
// chain; edits of a moved note follow it, edits of a removed one are dropped,
// so no write re-creates a path the page moved away. Recovery copies follow
// too: the back end moves a moved note's copy with it, needing no room on
// its disk, and a deleted note's copy goes with it, unless the user has not
// seen its text.

import type { SessionHost } from "./sessionHost";
import type { RecoveryOffer } from "./sessionState";
import { movedPath } from "./noteTexts";

/** What the entry operations touch of the session. */
export type EntryHost = Pick<
  SessionHost,
  | "api"
  | "state" | "update"
  | "pipeline" | "copies" | "conflicts" | "editable" | "ownChange"
>;

/** A move or removal (`to` null) of a note or folder by an entry operation. */
export interface PathChange {
  from: string;
  to: string | null;
}

export class EntryChanges {
  constructor(
    private readonly host: EntryHost,
    /** Tells the rest of the session of each move, after the session's own records followed it. */
    private readonly moved: (from: string, to: string | null) => void,
  ) {}

  /**
   * Runs an entry operation (a rename, move or delete) once every pending
   * edit is written, alone in the write chain; `changes` says from its answer
   * which paths went where.
   */
  changeEntries = <T>(operation: () => Promise<T>, changes: (result: T) => PathChange[]): Promise<T> =>
    this.host.ownChange(async () => {
      const { pipeline } = this.host;
      const result = await pipeline.exclusive(async () => {
        const answer = await operation();
        for (const change of changes(answer)) await this.follow(change);
        return answer;
      });
      // The vault took a change: there may be room for what failed before.
      pipeline.retryNow();
      return result;
    });

  /**
   * Creates a note in the vault the way an entry operation runs, the save
   * status showing the write and then its failure; answers the note's path,
   * which the back end made unique.
   */
  createNote = async (directory: string, desiredName: string, content: string): Promise<string> => {
    const { host } = this;
    try {
      const path = await this.changeEntries(() => host.api().createNote(directory, desiredName, content), () => []);
      host.pipeline.created(true);
      return path;
    } catch (error) {
      host.pipeline.created(false);
      throw error;
    }
  };

  private async follow({ from, to }: PathChange): Promise<void> {
    const { host } = this;
    host.pipeline.moved(from, to);
    host.editable.moved(from, to);
    const target = (path: string) => movedPath(path, from, to ?? from);
    for (const path of host.conflicts.paths()) {
      const moved = target(path);
      if (moved === undefined) continue;
      if (to === null) host.conflicts.settle(path);
      else host.conflicts.move(path, moved);
    }
    this.moved(from, to);
    if (to === null) await host.copies.removed(from);
    else host.copies.move(from, to);
    const { activeConflict } = host.state();
    const conflictPath = activeConflict && target(activeConflict.local.path);
    host.update({
      activeConflict: conflictPath ? host.conflicts.view(conflictPath) : activeConflict,
      offeredRecoveries: this.offersAfter(target, to === null),
    });
  }

  /** The offered copies after a move: under their notes' new paths, as the back end moved them, gone with a deleted note. */
  private offersAfter(target: (path: string) => string | undefined, removed: boolean): RecoveryOffer[] {
    return this.host.state().offeredRecoveries.flatMap((offer) => {
      const path = target(offer.path);
      if (path === undefined) return [offer];
      return removed ? [] : [{ ...offer, path }];
    });
  }
}
