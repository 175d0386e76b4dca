// What the page shows of the vault session, and the store that holds it. The
// error field is not part of it: the session writes that through its deps.

import type { RecoveryBackup, VaultEntry, VaultInfo } from "../api/types";
import type { NoteDocument } from "../model/note";
import { Listeners, type Store } from "../store/store";
import type { ConflictState } from "./conflicts";

/** "unstored": edits made while no vault is open live in memory only. */
export type SaveState = "saving" | "saved" | "error" | "unstored";

export interface SessionState {
  vault: VaultInfo | null;
  notes: NoteDocument[];
  activePath: string;
  entries: VaultEntry[];
  /** A vault's notes and entries are being listed. */
  loading: boolean;
  recentPaths: string[];
  saveState: SaveState;
  externalChange: boolean;
  activeConflict: ConflictState | null;
  failedSave: NoteDocument | null;
  /** Whether a recovery copy holds the failed version's text; without one it lives only in this window. */
  failedSaveCopied: boolean;
  offeredRecovery: RecoveryBackup | null;
  /** The current note takes no edits: its text has not been read, or its conflict is being resolved. */
  readOnly: boolean;
  /** A vault is being restored or loaded: the notes on show belong elsewhere until its load ends. */
  vaultLoading: boolean;
}

const currentNotes = new WeakMap<SessionState, NoteDocument | undefined>();

/** The note of `notes` at `activePath`, else the first note; found once per state. */
export function currentNoteOf(state: SessionState): NoteDocument | undefined {
  if (currentNotes.has(state)) return currentNotes.get(state);
  const note = state.notes.find((candidate) => candidate.path === state.activePath) ?? state.notes[0];
  currentNotes.set(state, note);
  return note;
}

export class SessionStore implements Store<SessionState> {
  private state: SessionState;
  private readonly listeners = new Listeners();

  /**
   * `locked` tells whether a state's current note takes no edits, `loading`
   * whether its vault's notes are still to come; they set `readOnly` and
   * `vaultLoading` on every change.
   */
  constructor(
    notes: NoteDocument[],
    private readonly locked: (state: SessionState) => boolean,
    private readonly loading: (state: SessionState) => boolean = () => false,
  ) {
    const state: SessionState = {
      vault: null,
      notes,
      activePath: notes[0]?.path ?? "",
      entries: [],
      loading: false,
      recentPaths: [],
      saveState: "saved",
      externalChange: false,
      activeConflict: null,
      failedSave: null,
      failedSaveCopied: false,
      offeredRecovery: null,
      readOnly: false,
      vaultLoading: false,
    };
    this.state = this.derived(state);
  }

  getState = (): SessionState => this.state;

  subscribe = this.listeners.subscribe;

  update(patch: Partial<SessionState>): void {
    this.state = this.derived({ ...this.state, ...patch });
    this.listeners.notify();
  }

  private derived(state: SessionState): SessionState {
    state.readOnly = this.locked(state);
    state.vaultLoading = this.loading(state);
    return state;
  }

  current(): NoteDocument | undefined {
    return currentNoteOf(this.state);
  }

  /** Puts a changed note in place of the one with its path. */
  replaceNote(doc: NoteDocument): void {
    this.update({ notes: this.state.notes.map((note) => (note.path === doc.path ? doc : note)) });
  }
}
