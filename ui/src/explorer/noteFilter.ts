// The note list as the explorer shows it while the search field holds text.

import type { NoteDocument } from "../model/note";

// Notes are replaced, never changed in place, so a note's lower-cased text
// can be kept for as long as the record lives: a keystroke then costs one
// substring test per note.
const haystacks = new WeakMap<NoteDocument, string>();

function haystack(note: NoteDocument): string {
  let text = haystacks.get(note);
  if (text === undefined) {
    text = `${note.title}${note.content}${note.tags.join(" ")}`.toLowerCase();
    haystacks.set(note, text);
  }
  return text;
}

/**
 * The notes whose title, body and blank-joined tags hold the text, ignoring
 * letter case. The text is taken as typed, blanks included; an empty text
 * keeps every note (and the list itself).
 */
export function filterNotes(notes: readonly NoteDocument[], text: string): readonly NoteDocument[] {
  if (text === "") return notes;
  const needle = text.toLowerCase();
  return notes.filter((note) => haystack(note).includes(needle));
}
