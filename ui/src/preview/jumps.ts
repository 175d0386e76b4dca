// The two jumps into the editor: from an outline entry to its heading and
// from a search hit to its line. Both leave the preview-only mode first, so
// the editor is mounted when its handle is asked to move the cursor.

import type { SearchHit } from "../api/types";
import type { MarkdownEditorHandle } from "../editor/MarkdownEditor";
import { parseFrontMatter, parseNote, normalizeLineBreaks, type NoteKind } from "../model/note";
import type { OutlineNode } from "../model/outline";

export interface EditorJumpDeps {
  viewMode: string;
  setViewMode: (mode: "edit") => void;
  /** The editor's handle as it is when called (null while no editor is mounted). */
  editor: () => Pick<MarkdownEditorHandle, "reveal" | "revealLine"> | null;
}

function leavePreview(deps: EditorJumpDeps): void {
  if (deps.viewMode === "preview") deps.setViewMode("edit");
}

/** Runs after the current event, once a mode change has mounted the editor. */
function afterEvent(step: () => void): void {
  setTimeout(step, 0);
}

/** The workspace action of an outline entry: the cursor goes to the heading's offset in the body. */
export function jumpToHeading(node: Pick<OutlineNode, "offset">, deps: EditorJumpDeps): void {
  leavePreview(deps);
  afterEvent(() => deps.editor()?.reveal(node.offset));
}

function lineCount(text: string): number {
  let lines = 0;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) lines++;
  return lines;
}

/**
 * The editor line of a search hit. The hit counts lines of the whole file,
 * while the editor holds only the body; the lines before the body (front
 * matter, title heading, a daily note's earlier entries) are taken off, and
 * a hit among them lands on the body's first line.
 */
export function bodyLineOfHit(fileText: string, kind: NoteKind, lineNumber: number): number {
  const text = normalizeLineBreaks(fileText);
  const { content } = kind === "daily" ? parseFrontMatter(text, true) : parseNote(text);
  if (content === "") return 1;
  // The body is the file's tail up to trailing white space, so its last occurrence is its place.
  const bodyStart = text.lastIndexOf(content);
  return Math.max(1, lineNumber - lineCount(text.slice(0, bodyStart)));
}

export interface SearchHitDeps extends EditorJumpDeps {
  openNote: (path: string) => Promise<unknown>;
  /** The current note's path; when opening the hit's note failed, the cursor stays where it is. */
  currentPath: () => string | undefined;
  /** Empties the search text, which closes the result list. */
  clearSearch: () => void;
  /**
   * Reads the hit's note file, as the vault search read it. Absent for hits
   * on notes in memory (no vault open), whose line numbers count body lines.
   */
  readFile?: (path: string) => Promise<string>;
  /** The kind of the note at a path, once it is open. */
  kindOf: (path: string) => NoteKind;
}

async function editorLineOfHit(hit: SearchHit, deps: SearchHitDeps): Promise<number> {
  if (!deps.readFile) return hit.lineNumber;
  try {
    return bodyLineOfHit(await deps.readFile(hit.path), deps.kindOf(hit.path), hit.lineNumber);
  } catch {
    return hit.lineNumber;
  }
}

/** The workspace action of a search result: open its note and put the cursor on the hit's line. */
export async function openSearchHit(hit: SearchHit, deps: SearchHitDeps): Promise<void> {
  leavePreview(deps);
  await deps.openNote(hit.path);
  deps.clearSearch();
  if (deps.currentPath() !== hit.path) return;
  const line = await editorLineOfHit(hit, deps);
  afterEvent(() => {
    if (deps.currentPath() === hit.path) deps.editor()?.revealLine(line);
  });
}
