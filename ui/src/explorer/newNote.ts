// What a new note is called and what it starts with. In a vault the back end
// turns the name into a free file name; without one the note lives in
// memory and gets its path here.

import type { AppSettings } from "../model/settings";
import type { NoteDocument, NoteKind } from "../model/note";
import { formatDatePattern, newNoteText } from "../model/note";

export type NewNoteSettings = Pick<AppSettings, "untitledFormat" | "frontmatter" | "noteDirectory">;

/** The name (and title) of a note made now: the untitled pattern with its date tokens filled in. */
export function newNoteName(now: number, untitledFormat: string): string {
  return formatDatePattern(new Date(now), untitledFormat);
}

/** The heading a new note starts with, followed by an empty line. */
export function newNoteStart(name: string): string {
  return `# ${name}\n\n`;
}

/** The text a new note is created with in the vault: the start, behind an empty front matter when that setting is on. */
export function newNoteContent(name: string, frontmatter: boolean): string {
  const start = newNoteStart(name);
  return frontmatter ? newNoteText(start) : start;
}

/**
 * The path of a note made in memory: the note folder, the name, and when a
 * note of that title already exists a blank and the last four digits of the
 * time. Should that path be taken too, the digits count on until it is free,
 * so two notes never share one path.
 */
export function localNotePath(name: string, noteDirectory: string, notes: readonly NoteDocument[], now: number): string {
  const folder = noteDirectory ? `${noteDirectory}/` : "";
  const taken = new Set(notes.map((note) => note.path));
  const plain = `${folder}${name}.md`;
  if (!taken.has(plain) && !notes.some((note) => note.title === name)) return plain;
  let suffix = now % 10_000;
  for (let tries = 0; tries < 10_000; tries++, suffix = (suffix + 1) % 10_000) {
    const path = `${folder}${name} ${String(suffix).padStart(4, "0")}.md`;
    if (!taken.has(path)) return path;
  }
  // Ten thousand notes of one title in memory: fall back to the full time.
  return `${folder}${name} ${now}.md`;
}

/** A note made in memory only, never written: first in the list and current once added. */
export function localNote(kind: NoteKind, settings: NewNoteSettings, notes: readonly NoteDocument[], now: number): NoteDocument {
  const name = newNoteName(now, settings.untitledFormat);
  const note: NoteDocument = {
    path: localNotePath(name, settings.noteDirectory, notes, now),
    title: name,
    kind,
    updatedAt: now,
    tags: [],
    content: newNoteStart(name),
  };
  if (settings.frontmatter) note.frontmatter = "";
  return note;
}
