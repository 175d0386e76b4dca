// Which note a double-bracket link opens: the first note of the list whose
// title, path or file name matches the target, ".md" and letter case aside.

import type { NoteDocument } from "../model/note";

export const WIKI_NOT_FOUND = "未找到链接笔记：";

type LinkableNote = Pick<NoteDocument, "path" | "title">;

const mdSuffix = /\.md$/i;

function withoutMd(text: string): string {
  return text.replace(mdSuffix, "");
}

function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/** The first note in list order that the target names; the three tests rank equally. */
export function findWikiNote<T extends LinkableNote>(notes: readonly T[], target: string): T | undefined {
  const key = withoutMd(target).toLowerCase();
  return notes.find(
    (note) =>
      note.title.toLowerCase() === key ||
      withoutMd(note.path).toLowerCase() === key ||
      withoutMd(lastSegment(note.path)).toLowerCase() === key,
  );
}

export interface WikiLinkDeps {
  /** The shell's notes, in their list order. */
  notes: readonly LinkableNote[];
  openNote: (path: string) => unknown;
  /** Shows a text in the header's error field. */
  showError: (text: string) => void;
}

/** The workspace action behind a click on a double-bracket link. */
export function openWikiLink(target: string, deps: WikiLinkDeps): void {
  const note = findWikiNote(deps.notes, target);
  if (note) void deps.openNote(note.path);
  else deps.showError(WIKI_NOT_FOUND + target);
}
