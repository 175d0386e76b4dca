// Ticking a task in the preview rewrites that task's own marker. The preview
// names a task by the offset of its list item in the body (the renderer
// knows each item's source position), never by counting markers, so items
// in ordered lists, in block quotes or beside task-like code lines cannot
// put a tick on the wrong line. The preview may be a little behind the
// body while the user types; a tick then goes to the item the user saw,
// found again in the body as it is now.

import { commonPrefix, commonSuffix } from "./commonText";

// From the item's bullet (or number) over blanks, line breaks and quote
// marks to the "[ ]" that the renderer took for the item's checkbox.
const taskItem = /(?:[-*+]|\d{1,9}[.)])[ \t\n>]*\[[ xX]\]/y;

/** The body with the marker of the task item at `itemOffset` set to "[x]" or "[ ]"; unchanged when no task item starts there. */
export function toggleTaskMarker(body: string, itemOffset: number, checked: boolean): string {
  taskItem.lastIndex = itemOffset;
  const match = taskItem.exec(body);
  if (!match) return body;
  const state = itemOffset + match[0].length - 2;
  return body.slice(0, state) + (checked ? "x" : " ") + body.slice(state + 1);
}

/**
 * Where the task item at `itemOffset` of `shown` stands in `body`: the same
 * place when its line and everything before it are unchanged, shifted by
 * the edits' length when its line and everything after it are; null when
 * its line was edited or removed.
 */
export function taskOffsetNow(shown: string, body: string, itemOffset: number): number | null {
  if (shown === body) return itemOffset;
  taskItem.lastIndex = itemOffset;
  const marker = taskItem.exec(shown);
  if (!marker) return null;
  const newline = shown.indexOf("\n", itemOffset + marker[0].length);
  const lineEnd = newline < 0 ? shown.length : newline;
  if (lineEnd <= commonPrefix(shown, body)) return itemOffset;
  return itemOffset >= shown.length - commonSuffix(shown, body) ? itemOffset + body.length - shown.length : null;
}

export interface TaskToggleDeps {
  /** The current note's body. */
  content: string;
  /** Replaces the body (the workspace's content edit, which schedules the autosave). */
  editContent: (content: string) => void;
}

/**
 * The workspace action: a checkbox of the preview changed. `shownBody` is the
 * body the preview showed, in which `itemOffset` counts. Only a real change
 * is handed on.
 */
export function toggleTask(itemOffset: number, checked: boolean, shownBody: string, deps: TaskToggleDeps): void {
  const offset = taskOffsetNow(shownBody, deps.content, itemOffset);
  if (offset === null) return;
  const next = toggleTaskMarker(deps.content, offset, checked);
  if (next !== deps.content) deps.editContent(next);
}
