// The note list as the explorer shows it while the search field holds text.

import type { NoteDocument } from "../model/note";

interface SearchTexts {
  notes: readonly NoteDocument[];
  texts: string[];
}

// The lower-cased texts of the list filtered last. Typing filters one list
// again and again, so a keystroke costs one substring test per note. Notes
// are replaced, never changed in place: a new list after an edit reuses the
// text of every record still at its place and computes only the edited one.
let last: SearchTexts = { notes: [], texts: [] };

function searchTexts(notes: readonly NoteDocument[]): string[] {
  if (last.notes === notes) return last.texts;
  const previous = last;
  const texts = notes.map((note, index) =>
    previous.notes[index] === note
      ? previous.texts[index]!
      : `${note.title}${note.content}${note.tags.join(" ")}`.toLowerCase(),
  );
  last = { notes, texts };
  return texts;
}

/**
 * The notes whose title, body and blank-joined tags hold the text, ignoring
 * letter case. The text is taken as typed, blanks included; an empty text
 * keeps every note (and the list itself).
 */
export function filterNotes(notes: readonly NoteDocument[], text: string): readonly NoteDocument[] {
  if (text === "") return notes;
  const needle = text.toLowerCase();
  const texts = searchTexts(notes);
  return notes.filter((_, index) => texts[index]!.includes(needle));
}
