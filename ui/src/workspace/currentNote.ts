// What the regions read of the current note. The workspace always has one:
// the session puts a placeholder into an empty vault.

import type { NoteDocument } from "../model/note";
import { currentNoteOf, type SessionState } from "../vault-session";

export function currentOf(state: SessionState): NoteDocument {
  return currentNoteOf(state)!;
}

/** The editor's document key: the vault's path ("browser" without a vault) and the note's path. */
export function documentKeyOf(state: SessionState): string {
  return `${state.vault ? state.vault.path : "browser"}:${currentOf(state).path}`;
}
