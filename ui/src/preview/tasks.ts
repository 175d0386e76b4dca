// Ticking a task in the preview rewrites that task's own marker. The preview
// names a task by the offset of its list item in the body (the renderer
// knows each item's source position), never by counting markers, so items
// in ordered lists, in block quotes or beside task-like code lines cannot
// put a tick on the wrong line.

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

export interface TaskToggleDeps {
  /** The current note's body. */
  content: string;
  /** Replaces the body (the workspace's content edit, which schedules the autosave). */
  editContent: (content: string) => void;
}

/** The workspace action: a checkbox of the preview changed; only a real change is handed on. */
export function toggleTask(itemOffset: number, checked: boolean, deps: TaskToggleDeps): void {
  const next = toggleTaskMarker(deps.content, itemOffset, checked);
  if (next !== deps.content) deps.editContent(next);
}
