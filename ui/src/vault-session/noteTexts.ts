// How a note's text becomes the record the workspace edits, and the records
// the session makes without reading a file: the listed copy, the placeholder
// of an empty vault and a note brought back from a recovery copy.

import type { NoteSummary } from "../api/types";
import type { FrontMatterParts, NoteDocument, NoteKind, ParsedNote } from "../model/note";
import { parseFrontMatter, parseNote } from "../model/note";
import { LOCAL_COPY_SUFFIX, PLACEHOLDER_TITLE, RECOVERED_TITLE } from "./texts";

export function isDailyPath(path: string, dailyDirectory: string): boolean {
  return path.startsWith(`${dailyDirectory}/`);
}

export function kindOf(path: string, dailyDirectory: string): NoteKind {
  return isDailyPath(path, dailyDirectory) ? "daily" : "note";
}

function stripMd(name: string): string {
  return name.replace(/\.md$/i, "");
}

function parseByKind(text: string, kind: NoteKind): FrontMatterParts & Partial<ParsedNote> {
  return kind === "daily" ? parseFrontMatter(text, true) : parseNote(text);
}

/**
 * The note with the fields read from a text: each parsed field replaces the
 * note's own, and one the text no longer has is cleared, so it is never
 * written back. An empty parsed title gives way to the fallback, by default
 * the note's own title.
 */
export function readInto(note: NoteDocument, text: string, fallbackTitle: string = note.title): NoteDocument {
  const parsed = parseByKind(text, note.kind);
  const next: NoteDocument = {
    path: note.path,
    title: parsed.title ? parsed.title : fallbackTitle,
    kind: note.kind,
    updatedAt: note.updatedAt,
    tags: parsed.tags,
    content: parsed.content,
  };
  if (parsed.frontmatter !== undefined) next.frontmatter = parsed.frontmatter;
  if (parsed.titleHeading !== undefined) next.titleHeading = parsed.titleHeading;
  if (parsed.dailyPrefix !== undefined) next.dailyPrefix = parsed.dailyPrefix;
  return next;
}

/**
 * The note under a new title. A daily note keeps its file name and takes the
 * title into the first "# " line of its prefix, when it has one; any other
 * note gets the title as a level-1 heading above its text.
 */
export function retitled(note: NoteDocument, title: string): NoteDocument {
  if (note.kind !== "daily") return { ...note, title, titleHeading: true };
  const doc = { ...note, title };
  const lines = note.dailyPrefix?.split("\n") ?? [];
  const index = lines.findIndex((line) => line.startsWith("# "));
  if (index >= 0) {
    lines[index] = `# ${title}`;
    doc.dailyPrefix = lines.join("\n");
  }
  return doc;
}

/** A note as the listing gives it: its text is read only when it is opened. */
export function listedNote(summary: NoteSummary, dailyDirectory: string): NoteDocument {
  const kind = kindOf(summary.path, dailyDirectory);
  return {
    path: summary.path,
    title: summary.title,
    updatedAt: summary.updatedAt,
    content: "",
    kind,
    tags: summary.tags.length > 0 ? [...summary.tags] : kind === "daily" ? ["daily"] : [],
  };
}

/** The note an empty vault shows; the file comes into being with its first save. */
export function placeholderNote(noteDirectory: string, now: number): NoteDocument {
  return {
    path: `${noteDirectory}/${PLACEHOLDER_TITLE}.md`,
    title: PLACEHOLDER_TITLE,
    content: `# ${PLACEHOLDER_TITLE}\n\n`,
    kind: "note",
    tags: [],
    updatedAt: now,
  };
}

/** A record for a path the note list does not hold, named after the path's last segment. */
export function unlistedNote(path: string, dailyDirectory: string, now: number): NoteDocument {
  return {
    path,
    title: stripMd(path.slice(path.lastIndexOf("/") + 1)) || RECOVERED_TITLE,
    kind: kindOf(path, dailyDirectory),
    updatedAt: now,
    tags: [],
    content: "",
  };
}

/** The folder and name of the copy that keeps a conflicted note's local version. */
export function localCopyPlace(path: string, title: string): { folder: string; name: string } {
  const slash = path.lastIndexOf("/");
  return { folder: slash >= 0 ? path.slice(0, slash) : "", name: `${stripMd(title)}${LOCAL_COPY_SUFFIX}` };
}

/** The path after a move of `from` (a note or a folder) to `to`, or undefined when the move does not touch it. */
export function movedPath(path: string, from: string, to: string): string | undefined {
  if (path === from) return to;
  if (path.startsWith(`${from}/`)) return to + path.slice(from.length);
  return undefined;
}
