// Open write conflicts, per note: the newest local version, the disk text it
// clashes with (or why that text could not be read), and whether the note's
// edits still go to the conflict rather than to the note.

import type { NoteDocument } from "../model/note";

export interface ConflictState {
  /** The newest local version of the note whose write was refused. */
  local: NoteDocument;
  /** The note's text on disk when the conflict was found; null while it cannot be read. */
  diskContent: string | null;
  /** Why the disk text could not be read. */
  diskError?: string;
}

export type DiskRead = { content: string; modifiedAt: number } | { error: string };

interface OpenConflict {
  /** Tells this conflict apart from a later one of the same note. */
  id: number;
  local: NoteDocument;
  /** The edit version of `local`, so an older version never replaces a newer one. */
  version: number;
  disk: DiskRead;
}

export class ConflictBook {
  private readonly open = new Map<string, OpenConflict>();
  /** Notes whose edits go to their conflict; opening the note again lets its edits be written. */
  private readonly routed = new Set<string>();
  private nextId = 1;

  /** Records a refused write; a conflict already open for the note keeps its id. */
  start(local: NoteDocument, version: number, disk: DiskRead): void {
    const known = this.open.get(local.path);
    this.open.set(local.path, { id: known?.id ?? this.nextId++, local, version, disk });
    this.routed.add(local.path);
  }

  routes(path: string): boolean {
    return this.routed.has(path);
  }

  /** The note's edits are written again; the conflict stays open until it is resolved. */
  release(path: string): void {
    this.routed.delete(path);
  }

  idOf(path: string): number | undefined {
    return this.open.get(path)?.id;
  }

  /** Takes a newer local version; answers whether it did. */
  setLocal(doc: NoteDocument, version: number): boolean {
    const known = this.open.get(doc.path);
    if (!known || known.version > version) return false;
    known.local = doc;
    known.version = version;
    return true;
  }

  setDisk(path: string, disk: DiskRead): void {
    const known = this.open.get(path);
    if (known) known.disk = disk;
  }

  local(path: string): NoteDocument | undefined {
    return this.open.get(path)?.local;
  }

  /** The time of the disk text the user was shown, or undefined while it is unread. */
  diskTime(path: string): number | undefined {
    const disk = this.open.get(path)?.disk;
    return disk && "content" in disk ? disk.modifiedAt : undefined;
  }

  settle(path: string): void {
    this.open.delete(path);
    this.routed.delete(path);
  }

  /** Moves a conflict along with its note. */
  move(from: string, to: string): void {
    const known = this.open.get(from);
    if (!known) return;
    const routed = this.routed.has(from);
    this.settle(from);
    this.open.set(to, { ...known, local: { ...known.local, path: to } });
    if (routed) this.routed.add(to);
  }

  paths(): string[] {
    return [...this.open.keys()];
  }

  /** The local version of every open conflict, with its edit version. */
  locals(): Array<{ doc: NoteDocument; version: number }> {
    return [...this.open.values()].map(({ local, version }) => ({ doc: local, version }));
  }

  view(path: string): ConflictState | null {
    const known = this.open.get(path);
    if (!known) return null;
    const { local, disk } = known;
    return "content" in disk ? { local, diskContent: disk.content } : { local, diskContent: null, diskError: disk.error };
  }
}
