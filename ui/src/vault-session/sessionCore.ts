// The parts every piece of the vault session shares: its state, the helpers
// it was handed, the save pipeline with its conflicts and recovery copies,
// the outside-change poll, and which notes take edits. It is the one host
// of the session's pieces, each of which sees only its own part of it.

import type { VaultEntry } from "../api/types";
import { drainKeys, onCloseRequested } from "../api/bridge";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";
import type { NoteDocument } from "../model/note";
import { ConflictBook } from "./conflicts";
import { EditableNotes } from "./editableNotes";
import { InsertionPoints } from "./insertionPoints";
import { OutsideChangePoll, sameListing } from "./outsideChangePoll";
import { RecoveryCopies, type PageStorage } from "./recoveryCopies";
import { SavePipeline } from "./savePipeline";
import type { SessionApi } from "./sessionApi";
import { defaultStorage, type CloseSubscriber, type SessionDeps, type SessionSettings } from "./sessionDeps";
import type { SessionHost } from "./sessionHost";
import { currentNoteOf, SessionStore, type SessionPatch, type SessionState } from "./sessionState";

export class SessionCore implements SessionHost {
  private readonly store: SessionStore;
  readonly conflicts = new ConflictBook();
  readonly copies: RecoveryCopies;
  readonly pipeline: SavePipeline;
  readonly poll: OutsideChangePoll;
  readonly editable: EditableNotes;
  readonly insertionPoints: InsertionPoints;
  /** Renames and copies of the page in flight: a listing meanwhile shows the page's own change. */
  private ownChanges = 0;
  /** The back end is asked for the vault it remembers; until it answers, a vault may be on its way. */
  private vaultAwaited = false;

  constructor(
    private deps: SessionDeps,
    initialNotes: NoteDocument[],
  ) {
    this.copies = new RecoveryCopies(
      () => this.api(),
      () => this.storage(),
      () => this.state().vault?.path,
    );
    this.pipeline = new SavePipeline({
      api: () => this.api(),
      vault: () => this.state().vault?.path,
      delay: () => this.settings().autosaveDelay,
      copies: this.copies,
      conflicts: this.conflicts,
      hooks: {
        changed: () => this.store.refresh(),
        error: (text) => this.showError(text),
        failureGone: (text) => this.deps.errors.withdraw(text),
        conflictChanged: (path) => this.update({ activeConflict: this.conflicts.view(path) }),
        entries: (entries) => this.acceptEntries(entries),
      },
    });
    this.poll = new OutsideChangePoll({
      listEntries: () => this.api().listEntries(),
      quiet: () => {
        const { vault, loading } = this.state();
        return vault !== null && !loading && !this.pipeline.chain.busy && this.ownChanges === 0;
      },
      changed: () => {
        if (!this.state().externalChange) this.update({ externalChange: true });
      },
    });
    this.editable = new EditableNotes(
      this.pipeline,
      initialNotes.map((note) => note.path),
    );
    this.store = new SessionStore(
      initialNotes,
      (state) => {
        const current = currentNoteOf(state);
        return !current || this.editable.editablePath(current.path) === null;
      },
      (state) => this.vaultAwaited || (state.vault !== null && !this.editable.showsVault(state.vault.path)),
      (state) => this.pipeline.pageStatus(state.vault?.path, currentNoteOf(state)?.path ?? state.activePath),
    );
    this.insertionPoints = new InsertionPoints(this);
  }

  /** While the back end is asked for the vault it remembers, a vault may be on its way. */
  awaitVault(awaited: boolean): void {
    if (this.vaultAwaited === awaited) return;
    this.vaultAwaited = awaited;
    this.update({});
  }

  /** Replaces helpers the session calls; for a page whose helpers change, and never while it renders. */
  setDeps(deps: Partial<SessionDeps>): void {
    this.deps = { ...this.deps, ...deps };
  }

  api(): SessionApi {
    return this.deps.api;
  }

  confirm(request: ConfirmRequest): Promise<boolean> {
    return this.deps.confirm(request);
  }

  prompt(request: PromptRequest): Promise<string | null> {
    return this.deps.prompt(request);
  }

  /** The window's close button: the page's subscription when it gave one, else the shell's. */
  subscribeClose: CloseSubscriber = (handler) => (this.deps.subscribeClose ?? (onCloseRequested as CloseSubscriber))(handler);

  drainKeys(): Promise<unknown> {
    return (this.deps.drainKeys ?? drainKeys)();
  }

  state(): SessionState {
    return this.store.getState();
  }

  update(patch: SessionPatch): void {
    this.store.update(patch);
  }

  current(): NoteDocument | undefined {
    return this.store.current();
  }

  replaceNote(doc: NoteDocument): void {
    this.store.replaceNote(doc);
  }

  subscribe(listener: () => void): () => void {
    return this.store.subscribe(listener);
  }

  showError(text: string): void {
    this.deps.errors.show(text);
  }

  clearError(): void {
    this.deps.errors.clear();
  }

  settings(): SessionSettings {
    return this.deps.settings();
  }

  now(): number {
    return (this.deps.now ?? Date.now)();
  }

  storage(): PageStorage | undefined {
    const { storage } = this.deps;
    return storage === null ? undefined : (storage ?? defaultStorage());
  }

  /**
   * A listing the page takes as its own: the explorer shows it and the poll
   * compares with it. A listing equal to the one shown changes no state, so
   * nothing renders again.
   */
  acceptEntries(entries: VaultEntry[]): void {
    const { entries: shown, externalChange } = this.state();
    const unchanged = sameListing(entries, shown);
    this.poll.accept(unchanged ? shown : entries);
    if (!unchanged) this.update({ entries, externalChange: false });
    else if (externalChange) this.update({ externalChange: false });
  }

  /** Runs a change the page makes to the vault's files; the outside-change poll waits until it is done. */
  async ownChange<T>(run: () => Promise<T>): Promise<T> {
    this.ownChanges++;
    try {
      return await run();
    } finally {
      this.ownChanges--;
    }
  }
}
