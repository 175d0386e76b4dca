// Renames, moves, removals and creations of notes and folders made by the
// page. Each runs once every pending edit is written, alone in the write
// chain; edits of a moved note follow it, edits of a removed one are dropped,
// so no write re-creates a path the page moved away. Recovery copies follow
// too: a moved note's copy is stored under its new path before the old one
// is cleared, and a deleted note's copy goes with it.

import type { RecoveryBackup } from "../api/types";
import type { SessionCore } from "./sessionCore";
import type { SessionState } from "./sessionState";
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
        for (const change of changes(result)) await this.follow(change);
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

  private async follow({ from, to }: PathChange): Promise<void> {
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
    this.moved(from, to);
    let carried = new Map<string, string>();
    if (to === null) await core.copies.removed(from);
    else carried = await core.copies.move(from, to);
    const { activeConflict } = core.state();
    const conflictPath = activeConflict && target(activeConflict.local.path);
    core.update({
      activeConflict: conflictPath ? core.conflicts.view(conflictPath) : activeConflict,
      ...this.failedAfter(target, to === null),
      offeredRecovery: this.offerAfter(target, to === null, carried),
    });
  }

  /** The failed save after a move: it follows its note, or goes with a deleted one. */
  private failedAfter(target: (path: string) => string | undefined, removed: boolean): Partial<SessionState> {
    const { core } = this;
    const { failedSave } = core.state();
    const path = failedSave && target(failedSave.path);
    if (!path) return {};
    if (removed) return { failedSave: null, failedSaveCopied: false };
    return { failedSave: { ...failedSave, path }, failedSaveCopied: core.pipeline.unsavedCopied(path) };
  }

  /** The offered copy after a move: under the note's new path once the copy is there, gone with a deleted note. */
  private offerAfter(
    target: (path: string) => string | undefined,
    removed: boolean,
    carried: ReadonlyMap<string, string>,
  ): RecoveryBackup | null {
    const offered = this.core.state().offeredRecovery;
    if (!offered || target(offered.path) === undefined) return offered;
    if (removed) return null;
    const path = carried.get(offered.path);
    return path ? { ...offered, path } : offered;
  }
}
