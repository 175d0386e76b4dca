// What the page shows of the vault session, and the store that holds it. The
// error field is not part of it: the session writes that through its deps.
// The save status is not patched by anyone: every state takes it from the
// save pipeline, as it takes whether the current note is editable.

import type { RecoveryBackup, VaultEntry, VaultInfo } from "../api/types";
import type { NoteDocument } from "../model/note";
import { Listeners, type Store } from "../store/store";
import type { ConflictState } from "./conflicts";

/** "unstored": edits made while no vault is open live in memory only. */
export type SaveState = "saving" | "saved" | "error" | "unstored";

/** The fields every state derives from the session's parts; no patch sets them. */
export type DerivedField = "saveState" | "failedSave" | "failedSaveCopied" | "readOnly" | "vaultLoading";

export type SessionPatch = Partial<Omit<SessionState, DerivedField>>;

/** What each state takes from the save pipeline. */
export type SaveFields = Pick<SessionState, "saveState" | "failedSave" | "failedSaveCopied">;

/** A recovery copy on offer, with its note's text on disk when it was offered, to compare; null when there was none to read. */
export interface RecoveryOffer extends RecoveryBackup {
  diskContent: string | null;
}

/** The offers with `offer` among them in its place, newest first, instead of an earlier offer of its note. */
export function withOffer(offers: readonly RecoveryOffer[], offer: RecoveryOffer): RecoveryOffer[] {
  return [...offers.filter((known) => known.path !== offer.path), offer].sort((a, b) => b.updatedAt - a.updatedAt);
}

/** The offers without that of the note at `path`. */
export function withoutOffer(offers: readonly RecoveryOffer[], path: string): RecoveryOffer[] {
  return offers.filter((offer) => offer.path !== path);
}

export interface SessionState {
  vault: VaultInfo | null;
  notes: NoteDocument[];
  activePath: string;
  entries: VaultEntry[];
  /** A vault's notes and entries are being listed. */
  loading: boolean;
  recentPaths: string[];
  /** The header's save status, from the save pipeline. */
  saveState: SaveState;
  externalChange: boolean;
  activeConflict: ConflictState | null;
  /** The failed version the banner offers to write again, from the save pipeline. */
  failedSave: NoteDocument | null;
  /** Whether a recovery copy holds the failed version's text; without one it lives only in this window. */
  failedSaveCopied: boolean;
  /** Every recovery copy on offer, newest first. */
  offeredRecoveries: RecoveryOffer[];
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
   * whether its vault's notes are still to come, `saves` what the save
   * pipeline says of saving; they set the derived fields on every change.
   */
  constructor(
    notes: NoteDocument[],
    private readonly locked: (state: SessionState) => boolean,
    private readonly loading: (state: SessionState) => boolean = () => false,
    private readonly saves: (state: SessionState) => SaveFields = () => ({
      saveState: "saved",
      failedSave: null,
      failedSaveCopied: false,
    }),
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
      offeredRecoveries: [],
      readOnly: false,
      vaultLoading: false,
    };
    this.state = this.derived(state);
  }

  getState = (): SessionState => this.state;

  subscribe = this.listeners.subscribe;

  update(patch: SessionPatch): void {
    this.state = this.derived({ ...this.state, ...patch });
    this.listeners.notify();
  }

  /** Derives the fields again after a part of the session changed; the page hears of it only when one differs. */
  refresh(): void {
    const next = this.derived({ ...this.state });
    const fields: DerivedField[] = ["saveState", "failedSave", "failedSaveCopied", "readOnly", "vaultLoading"];
    if (fields.every((field) => next[field] === this.state[field])) return;
    this.state = next;
    this.listeners.notify();
  }

  private derived(state: SessionState): SessionState {
    state.readOnly = this.locked(state);
    state.vaultLoading = this.loading(state);
    Object.assign(state, this.saves(state));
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
