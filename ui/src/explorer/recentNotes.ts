// The left rail's recent notes: with a vault, its recently opened notes that
// the list still holds, newest first; without one, the notes changed last.

import type { NoteDocument } from "../model/note";
import type { SessionState } from "../vault-session";

export const RECENT_SHOWN = 5;

export function recentNotes({ vault, notes, recentPaths }: Pick<SessionState, "vault" | "notes" | "recentPaths">): NoteDocument[] {
  if (vault) {
    const byPath = new Map(notes.map((note) => [note.path, note]));
    return recentPaths.flatMap((path) => byPath.get(path) ?? []).slice(0, RECENT_SHOWN);
  }
  return [...notes].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, RECENT_SHOWN);
}
