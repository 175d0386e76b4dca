// Places in notes where text is to arrive later (a transcript): each follows
// its note through renames and moves, and its offset through every change of
// the note's text made meanwhile, so the text lands where the user meant it.
// An edit from the editor is mapped by the editor's own change set; any other
// change of a read text (an insertion, an approved write, a reload) by the
// part of the text it replaced.

import type { SessionHost } from "./sessionHost";

/** What the insertion points read of the session. */
export type InsertionHost = Pick<SessionHost, "state" | "subscribe" | "pipeline" | "editable">;

/** Maps an offset of a text through a change of it, as the editor's change sets do. */
export interface PositionMapping {
  mapPos(pos: number, assoc?: number): number;
}

export interface InsertionPoint {
  /** The note's path now, after the moves made since; null once the note was deleted. */
  readonly path: string | null;
  /** The offset in the note's body now; null meaning the end. */
  readonly position: number | null;
  /** Stops following the note. */
  release(): void;
}

interface Tracked {
  path: string | null;
  position: number | null;
  /** The moves recorded when `path` was last brought up to date. */
  mark: number;
  /** The body the position refers to; null until a read text of the note is known. */
  body: string | null;
}

/** A change the editor reported, with the texts before and after it. */
interface EditorChange {
  before: string;
  after: string;
  mapping: PositionMapping;
}

/**
 * The offset after the change from `before` to `after`, found from the text
 * both share at their start and end: an offset inside the replaced part goes
 * to its start. Exact for the one contiguous change of an insertion or a
 * replace; only such changes come here.
 */
export function mapThroughChange(before: string, after: string, position: number): number {
  const shorter = Math.min(before.length, after.length);
  let start = 0;
  while (start < shorter && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  let end = 0;
  while (end < shorter - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) end++;
  if (position <= start) return position;
  if (position >= before.length - end) return position + after.length - before.length;
  return start;
}

export class InsertionPoints {
  private readonly points = new Set<Tracked>();
  private unsubscribe: (() => void) | undefined;
  private editorChange: EditorChange | null = null;

  constructor(private readonly host: InsertionHost) {}

  /** Follows the place at `position` (null: the end) in the body of the shown note at `path`. */
  track(path: string, position: number | null): InsertionPoint {
    const point: Tracked = { path, position, mark: this.host.pipeline.mark(), body: this.readBody(path) };
    this.points.add(point);
    this.unsubscribe ??= this.host.subscribe(this.follow);
    return {
      get path() {
        return point.path;
      },
      get position() {
        return point.position;
      },
      release: () => {
        this.points.delete(point);
        if (this.points.size > 0) return;
        this.unsubscribe?.();
        this.unsubscribe = undefined;
      },
    };
  }

  /** The editor's change set of the content edit about to be shown; it maps the edit exactly. */
  editing(before: string, after: string, mapping: PositionMapping | undefined): void {
    this.editorChange = mapping && this.points.size > 0 ? { before, after, mapping } : null;
  }

  private follow = (): void => {
    const change = this.editorChange;
    this.editorChange = null;
    for (const point of this.points) this.followOne(point, change);
  };

  private followOne(point: Tracked, change: EditorChange | null): void {
    const { pipeline } = this.host;
    if (point.path === null) return;
    point.path = pipeline.follow(point.path, point.mark);
    point.mark = pipeline.mark();
    if (point.path === null) return;
    const body = this.readBody(point.path);
    if (body === null || body === point.body) return;
    if (point.position !== null && point.body !== null) {
      point.position =
        change && change.before === point.body && change.after === body
          ? change.mapping.mapPos(point.position, -1)
          : mapThroughChange(point.body, body, point.position);
    }
    point.body = body;
  }

  /** The shown body of the note when it is a text read from disk or made here; a listed record says nothing. */
  private readBody(path: string): string | null {
    if (!this.host.editable.holdsRead(path)) return null;
    return this.host.state().notes.find((note) => note.path === path)?.content ?? null;
  }
}
