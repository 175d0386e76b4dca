// Which of the shown note records take edits, and where their edits go. Only
// a note whose shown text was read from disk (or made here) takes edits, and
// not while its conflict is being resolved; an edit of a record shown before
// a move follows the note to its new path.

import { movedPath } from "./noteTexts";
import type { SavePipeline } from "./savePipeline";

export class EditableNotes {
  /** Notes whose shown record holds text read from disk or made here. */
  private readTexts: Set<string>;
  /** The vault the shown notes belong to; null for the built-in notes. */
  private vault: string | null = null;
  /** Edits of the shown records follow the moves made after this mark. */
  private mark = 0;
  /** The note whose conflict is being resolved; it takes no edits meanwhile. */
  private resolvingPath: string | null = null;

  constructor(
    private readonly pipeline: SavePipeline,
    initialPaths: readonly string[],
  ) {
    this.readTexts = new Set(initialPaths);
  }

  /** Where an edit of the shown record at `path` goes, or null when that note takes no edits. */
  editablePath(path: string): string | null {
    const target = this.pipeline.follow(path, this.mark);
    return target !== null && this.readTexts.has(target) && this.resolvingPath !== target ? target : null;
  }

  /** An edit refused while the note's conflict is being resolved goes without a word. */
  refusedQuietly(path: string): boolean {
    return this.pipeline.follow(path, this.mark) === this.resolvingPath;
  }

  /** Whether the note shown at `path` was deleted since it was shown. */
  removed(path: string): boolean {
    return this.pipeline.follow(path, this.mark) === null;
  }

  /** Whether the shown record at `path` (a path of now, after every move) holds a read text. */
  holdsRead(path: string): boolean {
    return this.readTexts.has(path);
  }

  markRead(path: string): void {
    this.readTexts.add(path);
  }

  /** A load of another vault begins: none of the shown notes takes edits for it. */
  loading(vaultPath: string): void {
    if (this.vault !== vaultPath) this.readTexts = new Set();
  }

  /** A load's notes are shown; only the note opened, when its text was read, takes edits. */
  shown(vaultPath: string, readPath: string | null): void {
    this.readTexts = new Set(readPath === null ? [] : [readPath]);
    this.vault = vaultPath;
    this.mark = this.pipeline.mark();
  }

  /** Whether the shown notes are those of this vault. */
  showsVault(vaultPath: string): boolean {
    return this.vault === vaultPath;
  }

  resolving(path: string | null): void {
    this.resolvingPath = path;
  }

  /** A note or folder moved (`to` its new path) or removed (`to` null). */
  moved(from: string, to: string | null): void {
    for (const path of [...this.readTexts]) {
      const target = movedPath(path, from, to ?? from);
      if (target === undefined) continue;
      this.readTexts.delete(path);
      if (to !== null) this.readTexts.add(target);
    }
  }
}
