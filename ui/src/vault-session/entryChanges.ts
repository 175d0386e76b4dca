// Renames, moves, removals and creations of notes and folders made by the
// page. Each runs once every pending edit is written, alone in the write
// chain; edits of a moved note follow it, edits of a removed one are dropped,
// so no write re-creates a path the page moved away.

import type { SessionCore } from "./sessionCore";
import { movedPath } from "./noteTexts";

/** A move or removal (`to` null) of a note or folder by an entry operation. */
export interface PathChange {
  from: string;
  to: string | null;
}

export class EntryChanges {
  constructor(
    private readonly core: SessionCore,
    /** Tells the rest of the session of each move, after the session's own records followed it. */
    private readonly moved: (from: string, to: string | null) => void,
  ) {}

  /**
   * Runs an entry operation (a rename, move or delete) once every pending
   * edit is written, alone in the write chain; `changes` says from its answer
   * which paths went where.
   */
  changeEntries = <T>(operation: () => Promise<T>, changes: (result: T) => PathChange[]): Promise<T> =>
    this.core.ownChange(async () => {
      const { pipeline } = this.core;
      await pipeline.flushAll();
      return pipeline.chain.exclusive(async () => {
        const result = await operation();
        for (const change of changes(result)) this.follow(change);
        return result;
      });
    });

  /**
   * Creates a note in the vault the way an entry operation runs, the save
   * status showing the write; answers the note's path, which the back end
   * made unique.
   */
  createNote = async (directory: string, desiredName: string, content: string): Promise<string> => {
    const { core } = this;
    core.update({ saveState: "saving" });
    try {
      const path = await this.changeEntries(() => core.deps.api.createNote(directory, desiredName, content), () => []);
      core.update({ saveState: "saved" });
      return path;
    } catch (error) {
      core.update({ saveState: "error" });
      throw error;
    }
  };

  private follow({ from, to }: PathChange): void {
    const { core } = this;
    core.pipeline.moved(from, to);
    core.editable.moved(from, to);
    const target = (path: string) => movedPath(path, from, to ?? from);
    for (const path of core.conflicts.paths()) {
      const moved = target(path);
      if (moved === undefined) continue;
      if (to === null) core.conflicts.settle(path);
      else core.conflicts.move(path, moved);
    }
    const { activeConflict, failedSave } = core.state();
    const conflictPath = activeConflict && target(activeConflict.local.path);
    const failedPath = failedSave && target(failedSave.path);
    this.moved(from, to);
    core.update({
      activeConflict:
        conflictPath === undefined || conflictPath === null ? activeConflict : core.conflicts.view(conflictPath),
      failedSave:
        failedPath === undefined || failedPath === null ? failedSave : to === null ? null : { ...failedSave!, path: failedPath },
    });
  }
}
