// What the pieces of the vault session may touch of it: its state, the
// helpers the page handed it, and the parts they share. Each piece takes the
// `Pick` of this host that it uses, so its signature says what it may read
// and change; `SessionCore` is the one host.

import type { VaultEntry } from "../api/types";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";
import type { NoteDocument } from "../model/note";
import type { ConflictBook } from "./conflicts";
import type { EditableNotes } from "./editableNotes";
import type { InsertionPoints } from "./insertionPoints";
import type { OutsideChangePoll } from "./outsideChangePoll";
import type { PageStorage, RecoveryCopies } from "./recoveryCopies";
import type { SavePipeline } from "./savePipeline";
import type { SessionApi } from "./sessionApi";
import type { CloseSubscriber, SessionSettings } from "./sessionDeps";
import type { SessionPatch, SessionState } from "./sessionState";

export interface SessionHost {
  // The page's helpers, read at each use: a page whose helpers change reaches the new ones.
  api(): SessionApi;
  confirm(request: ConfirmRequest): Promise<boolean>;
  prompt(request: PromptRequest): Promise<string | null>;
  subscribeClose: CloseSubscriber;
  /** Resolves once the page has had every key the window received before the call. */
  drainKeys(): Promise<unknown>;
  settings(): SessionSettings;
  now(): number;
  /** Where the last and recent notes are kept; undefined keeps nothing. */
  storage(): PageStorage | undefined;
  /** The header's error field: a new text replaces the old one. */
  showError(text: string): void;
  clearError(): void;

  // What the page shows.
  state(): SessionState;
  update(patch: SessionPatch): void;
  /** The note of `notes` at `activePath`, else the first note. */
  current(): NoteDocument | undefined;
  /** Puts a changed note in place of the one with its path. */
  replaceNote(doc: NoteDocument): void;
  subscribe(listener: () => void): () => void;

  // The parts the pieces share.
  readonly pipeline: SavePipeline;
  readonly copies: RecoveryCopies;
  readonly conflicts: ConflictBook;
  readonly editable: EditableNotes;
  readonly poll: OutsideChangePoll;
  readonly insertionPoints: InsertionPoints;
  /** A listing the page takes as its own: the explorer shows it and the poll compares with it. */
  acceptEntries(entries: VaultEntry[]): void;
  /** Runs a change the page makes to the vault's files; the outside-change poll waits until it is done. */
  ownChange<T>(run: () => Promise<T>): Promise<T>;
}
