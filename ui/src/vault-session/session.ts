// The vault session: which vault is open, which note is current and what the
// page shows of them. Edits take the save pipeline to disk; the session
// decides whose text counts as read (only such a note can be edited), which
// note a navigation ends on (the last one asked for), and how conflicts and
// recovery copies are resolved.

import type { NoteDocument } from "../model/note";
import { trimWs } from "../model/note";
import type { AppSettings } from "../model/settings";
import type { NoteSnapshot, RecoveryBackup, VaultEntry, VaultInfo } from "../api/types";
import { errorText, onCloseRequested } from "../api/bridge";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";
import { ConflictResolver } from "./conflictResolution";
import { ConflictBook, type ConflictState } from "./conflicts";
import { listedNote, movedPath, placeholderNote, readInto, retitled, unlistedNote } from "./noteTexts";
import { OutsideChangePoll } from "./outsideChangePoll";
import { readLastNote, readRecent, recordRecent, rememberLastNote } from "./recentNotes";
import { RecoveryCopies, type PageStorage } from "./recoveryCopies";
import { RecoveryOffers } from "./recoveryOffers";
import { SavePipeline } from "./savePipeline";
import type { SessionApi } from "./sessionApi";
import { UNREAD_REFUSED, UNTITLED, addTagPrompt } from "./texts";

/** "unstored": edits made while no vault is open live in memory only. */
export type SaveState = "saving" | "saved" | "error" | "unstored";

export interface SessionState {
  vault: VaultInfo | null;
  notes: NoteDocument[];
  activePath: string;
  entries: VaultEntry[];
  recentPaths: string[];
  saveState: SaveState;
  errorText: string;
  externalChange: boolean;
  activeConflict: ConflictState | null;
  failedSave: NoteDocument | null;
  offeredRecovery: RecoveryBackup | null;
  /** The current note takes no edits: its text has not been read, or its conflict is being resolved. */
  readOnly: boolean;
}

export interface CloseEvent {
  preventDefault(): void;
}

/** Subscribes to the window's close button; resolves with the unsubscribe function. */
export type CloseSubscriber = (handler: (event: CloseEvent) => Promise<void>) => Promise<() => Promise<void>>;

export type SessionSettings = Pick<AppSettings, "autosaveDelay" | "dailyDirectory" | "noteDirectory">;

export interface SessionDeps {
  api: SessionApi;
  settings: () => SessionSettings;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  prompt: (request: PromptRequest) => Promise<string | null>;
  /** Where the last and recent notes are kept: the page's local storage unless given; null keeps nothing. */
  storage?: PageStorage | null;
  subscribeClose?: CloseSubscriber;
  now?: () => number;
}

/** A move or removal (`to` null) of a note or folder by an entry operation. */
export interface PathChange {
  from: string;
  to: string | null;
}

/** Closing waits this long for pending writes; what is left stays in the recovery copies. */
export const CLOSE_WAIT_MS = 5000;

/** The notes of a vault load, waiting for the note it opens. */
interface Listing {
  notes: NoteDocument[];
  vaultPath: string;
}

function defaultStorage(): PageStorage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

export class VaultSession {
  private state: SessionState;
  private readonly listeners = new Set<() => void>();
  private deps: SessionDeps;
  private readonly conflicts = new ConflictBook();
  private readonly copies: RecoveryCopies;
  private readonly pipeline: SavePipeline;
  private readonly poll: OutsideChangePoll;
  private readonly resolver: ConflictResolver;
  private readonly offers: RecoveryOffers;

  /** Notes whose shown record holds text read from disk or made here: only they take edits. */
  private readTexts: Set<string>;
  /** The vault the shown notes belong to; null for the built-in notes. */
  private notesVault: string | null = null;
  /** Edits of the shown records follow the moves made after this mark. */
  private listMark = 0;
  /** The note whose conflict is being resolved; it takes no edits meanwhile. */
  private resolving: string | null = null;
  private titleDraft: { path: string; text: string } | null = null;

  // Navigation: one at a time, ending on the note asked for last.
  private navSeq = 0;
  private navTarget = "";
  private navListing: Listing | null = null;
  private navRun: Promise<void> | undefined;
  private loadTicket = 0;
  /** Renames and copies of the page in flight: a listing meanwhile shows the page's own change. */
  private ownChanges = 0;

  private started = false;
  private closeSubscription: Promise<(() => Promise<void>) | undefined> | undefined;

  constructor(deps: SessionDeps, initialNotes: NoteDocument[]) {
    this.deps = deps;
    this.readTexts = new Set(initialNotes.map((note) => note.path));
    this.copies = new RecoveryCopies(
      () => this.deps.api,
      () => this.storage(),
      () => this.state.vault?.path,
    );
    this.pipeline = new SavePipeline({
      api: () => this.deps.api,
      delay: () => this.deps.settings().autosaveDelay,
      copies: this.copies,
      conflicts: this.conflicts,
      hooks: {
        saving: () => {
          if (this.state.saveState !== "saving") this.update({ saveState: "saving" });
        },
        saved: () => this.update({ failedSave: null, saveState: "saved" }),
        failed: (doc, error) => this.update({ failedSave: doc, saveState: "error", errorText: errorText(error) }),
        conflictChanged: (path) => this.update({ activeConflict: this.conflicts.view(path), saveState: "error" }),
        copyFailed: (error) => this.update({ saveState: "error", errorText: errorText(error) }),
        entries: (entries) => this.acceptEntries(entries),
      },
    });
    this.poll = new OutsideChangePoll({
      listEntries: () => this.deps.api.listEntries(),
      quiet: () => this.state.vault !== null && !this.pipeline.chain.busy && this.ownChanges === 0,
      changed: () => {
        if (!this.state.externalChange) this.update({ externalChange: true });
      },
    });
    const shared = {
      api: () => this.deps.api,
      confirm: (request: ConfirmRequest) => this.deps.confirm(request),
      state: () => this.state,
      update: (patch: Partial<SessionState>) => this.update(patch),
      pipeline: this.pipeline,
      copies: this.copies,
      conflicts: this.conflicts,
      markRead: (path: string) => void this.readTexts.add(path),
      now: () => this.now(),
    };
    this.resolver = new ConflictResolver({
      ...shared,
      lock: (path) => {
        this.resolving = path;
        this.update({});
      },
      acceptEntries: (entries) => this.acceptEntries(entries),
      ownChange: (run) => this.ownChange(run),
      opener: () => {
        const vault = this.state.vault;
        const since = this.navSeq;
        return async (path) => {
          if (!vault) return;
          try {
            await this.load(vault, path, since);
          } catch (error) {
            this.update({ errorText: errorText(error) });
          }
        };
      },
    });
    this.offers = new RecoveryOffers({
      ...shared,
      scheduleSave: (doc) => this.scheduleSave(doc),
      dailyDirectory: () => this.dailyDirectory(),
    });
    this.state = {
      vault: null,
      notes: initialNotes,
      activePath: initialNotes[0]?.path ?? "",
      entries: [],
      recentPaths: [],
      saveState: "saved",
      errorText: "",
      externalChange: false,
      activeConflict: null,
      failedSave: null,
      offeredRecovery: null,
      readOnly: false,
    };
    this.state.readOnly = this.lockedFor(this.state);
  }

  // ---- store plumbing -------------------------------------------------

  getState = (): SessionState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Replaces the helpers the session calls (dialogs and settings change with the page). */
  setDeps = (deps: Partial<SessionDeps>): void => {
    this.deps = { ...this.deps, ...deps };
  };

  /** The note of `notes` at `activePath`, else the first note. */
  currentNote = (): NoteDocument | undefined => this.currentOf(this.state);

  /** Shows a failure of another workspace operation in the header's error field. */
  showError = (text: string): void => this.update({ errorText: text });

  private update(patch: Partial<SessionState>): void {
    const next = { ...this.state, ...patch };
    next.readOnly = this.lockedFor(next);
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  private currentOf(state: SessionState): NoteDocument | undefined {
    return state.notes.find((note) => note.path === state.activePath) ?? state.notes[0];
  }

  private lockedFor(state: SessionState): boolean {
    const current = this.currentOf(state);
    return !current || this.editablePath(current.path) === null;
  }

  /**
   * Where an edit of the shown record at `path` goes: the note's path after
   * the moves since the records were shown, or null when that note takes no
   * edits (its text was not read, it was removed, its conflict is being resolved).
   */
  private editablePath(path: string): string | null {
    const target = this.pipeline.follow(path, this.listMark);
    return target !== null && this.readTexts.has(target) && this.resolving !== target ? target : null;
  }

  private replaceNote(doc: NoteDocument): void {
    this.update({ notes: this.state.notes.map((note) => (note.path === doc.path ? doc : note)) });
  }

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  private storage(): PageStorage | undefined {
    const { storage } = this.deps;
    return storage === null ? undefined : (storage ?? defaultStorage());
  }

  private dailyDirectory(): string {
    return this.deps.settings().dailyDirectory;
  }

  // ---- lifecycle ------------------------------------------------------

  /** Starts the outside-change poll and the close handling once a vault is open. */
  start = (): void => {
    this.started = true;
    if (this.state.vault) this.startWatchers();
  };

  /** Stops the poll and the close handling; pending saves keep running. */
  stop = (): void => {
    this.started = false;
    this.poll.stop();
    const subscription = this.closeSubscription;
    this.closeSubscription = undefined;
    void subscription?.then((unlisten) => unlisten?.()).catch(() => undefined);
  };

  private startWatchers(): void {
    if (!this.started) return;
    this.poll.start();
    if (this.closeSubscription === undefined) {
      const subscribe = this.deps.subscribeClose ?? (onCloseRequested as CloseSubscriber);
      this.closeSubscription = subscribe(() => this.flushBeforeClose()).catch(() => undefined);
    }
  }

  /**
   * Before the window goes: a title still being typed is committed, every
   * edit not yet on disk gets its recovery copy, and then the writes are
   * awaited, never for long.
   */
  flushBeforeClose = async (): Promise<void> => {
    const renameAfterTitle = this.commitTitleDraft();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<void>((resolve) => {
      timer = setTimeout(resolve, CLOSE_WAIT_MS);
    });
    const work = async () => {
      await this.pipeline.copyUnsaved();
      await renameAfterTitle?.();
      await this.pipeline.flushAll();
    };
    try {
      await Promise.race([work(), limit]);
    } finally {
      clearTimeout(timer);
    }
  };

  private acceptEntries(entries: VaultEntry[]): void {
    this.poll.accept(entries);
    this.update({ entries, externalChange: false });
  }

  // ---- saving ---------------------------------------------------------

  /** Starts or restarts the note's autosave pause; an edit of a note whose text was not read is refused. */
  scheduleSave = (doc: NoteDocument): void => {
    if (!this.state.vault) {
      // Nothing is written without a vault; the status says so.
      if (this.state.saveState !== "unstored") this.update({ saveState: "unstored" });
      return;
    }
    const path = this.editablePath(doc.path);
    if (path === null) {
      this.refuse(doc.path);
      return;
    }
    this.pipeline.schedule(path === doc.path ? doc : { ...doc, path });
  };

  /** An edit that cannot be taken; one made while its conflict is being resolved goes without a word. */
  private refuse(path: string): void {
    if (this.pipeline.follow(path, this.listMark) !== this.resolving) this.update({ errorText: UNREAD_REFUSED });
  }

  /** Writes the note's pending edit now, then waits for every write queued so far. */
  flushNote = (path: string): Promise<void> => this.pipeline.flush([path]);

  /** Writes every pending edit, in the order the notes became pending, and waits for the chain. */
  flushAll = (): Promise<void> => this.pipeline.flushAll();

  /**
   * Runs an entry operation (a rename, move or delete) once every pending
   * edit is written, alone in the write chain; `changes` says from its answer
   * which paths went where. Edits of a moved note follow it, edits of a
   * removed one are dropped: no write re-creates a path the page moved away.
   */
  changeEntries = <T>(operation: () => Promise<T>, changes: (result: T) => PathChange[]): Promise<T> =>
    this.ownChange(async () => {
      await this.pipeline.flushAll();
      return this.pipeline.chain.exclusive(async () => {
        const result = await operation();
        for (const change of changes(result)) this.followMove(change);
        return result;
      });
    });

  /** Runs a change the page makes to the vault's files; the outside-change poll waits until it is done. */
  private async ownChange<T>(run: () => Promise<T>): Promise<T> {
    this.ownChanges++;
    try {
      return await run();
    } finally {
      this.ownChanges--;
    }
  }

  private followMove({ from, to }: PathChange): void {
    this.pipeline.moved(from, to);
    const target = (path: string) => movedPath(path, from, to ?? from);
    for (const path of [...this.readTexts]) {
      const moved = target(path);
      if (moved === undefined) continue;
      this.readTexts.delete(path);
      if (to !== null) this.readTexts.add(moved);
    }
    for (const path of this.conflicts.paths()) {
      const moved = target(path);
      if (moved === undefined) continue;
      if (to === null) this.conflicts.settle(path);
      else this.conflicts.move(path, moved);
    }
    const { activeConflict, failedSave } = this.state;
    const conflictPath = activeConflict && target(activeConflict.local.path);
    const failedPath = failedSave && target(failedSave.path);
    if (this.titleDraft && target(this.titleDraft.path) !== undefined) this.titleDraft = null;
    this.update({
      activeConflict: conflictPath === undefined || conflictPath === null ? activeConflict : this.conflicts.view(conflictPath),
      failedSave: failedPath === undefined || failedPath === null ? failedSave : to === null ? null : { ...failedSave!, path: failedPath },
    });
  }

  // ---- vault and notes ------------------------------------------------

  /** Makes the vault the open one and loads its notes; a failed listing goes to the caller. */
  loadVault = (vault: VaultInfo, preferredPath?: string): Promise<void> => this.load(vault, preferredPath, this.navSeq);

  /**
   * The load of one vault. `since` is the navigation count when the action
   * that led here began: a note asked for after it is opened instead.
   */
  private async load(vault: VaultInfo, preferredPath: string | undefined, since: number): Promise<void> {
    const ticket = ++this.loadTicket;
    if (this.notesVault !== vault.path) {
      // The notes shown belong elsewhere: none of them takes edits for this vault.
      this.readTexts = new Set();
    }
    this.update({ errorText: "", externalChange: false, vault });
    this.startWatchers();
    const { api } = this.deps;
    const [summaries, entries, backups] = await Promise.all([api.list(), api.listEntries(), api.listBackups()]);
    if (ticket !== this.loadTicket) return;
    this.acceptEntries(entries);
    const notes = summaries.map((summary) => listedNote(summary, this.dailyDirectory()));
    const known = new Set(notes.map((note) => note.path));
    this.update({ recentPaths: readRecent(this.storage(), vault.path).filter((path) => known.has(path)) });

    if (notes.length === 0) {
      const placeholder = placeholderNote(this.deps.settings().noteDirectory, this.now());
      this.showListing({ notes: [placeholder], vaultPath: vault.path }, placeholder.path, true);
    } else {
      let target = since !== this.navSeq ? this.navTarget : preferredPath || readLastNote(this.storage(), vault.path);
      if (!target || !known.has(target)) target = notes[0]!.path;
      await this.navigate(target, { notes, vaultPath: vault.path });
    }
    if (ticket === this.loadTicket) await this.offers.offer(backups, () => ticket === this.loadTicket);
  }

  /** Shows a load's notes with one of them current; only that one's text is known, when it was read. */
  private showListing(listing: Listing, activePath: string, read: boolean, patch: Partial<SessionState> = {}): void {
    this.readTexts = new Set(read ? [activePath] : []);
    this.notesVault = listing.vaultPath;
    this.listMark = this.pipeline.mark();
    this.navListing = null;
    const saveState = this.state.saveState === "unstored" ? "saved" : this.state.saveState;
    this.update({ notes: listing.notes, activePath, saveState, ...patch });
  }

  /** Lets the user pick a folder and opens it as the vault. */
  chooseVault = async (): Promise<void> => {
    try {
      await this.flushAll();
      const vault = await this.deps.api.choose();
      if (!vault) return;
      await this.loadVault(vault);
    } catch (error) {
      this.update({ errorText: errorText(error) });
    }
  };

  /** Loads the open vault again, after writing what is pending. */
  reloadVault = async (preferredPath?: string): Promise<void> => {
    const vault = this.state.vault;
    if (!vault) return;
    const since = this.navSeq;
    // Handed straight to a click handler, the argument is an event, not a path; the
    // note being opened counts as the current one.
    const path =
      typeof preferredPath === "string" ? preferredPath : this.navRun ? this.navTarget : this.currentNote()?.path;
    try {
      await this.flushAll();
      await this.load(vault, path, since);
    } catch (error) {
      this.update({ errorText: errorText(error) });
    }
  };

  /** Makes a note current with its text from disk; when several are asked for in turn, the last one wins. */
  openNote = (path: string): Promise<void> => this.navigate(path, null);

  private navigate(path: string, listing: Listing | null): Promise<void> {
    this.navSeq++;
    this.navTarget = path;
    if (listing) this.navListing = listing;
    this.navRun ??= this.runNavigation();
    return this.navRun;
  }

  private async runNavigation(): Promise<void> {
    try {
      for (;;) {
        const seq = this.navSeq;
        await this.openOnce(this.navTarget, () => seq !== this.navSeq);
        if (seq === this.navSeq) return;
      }
    } finally {
      this.navRun = undefined;
    }
  }

  /** One open: flush, read, show; `stale` tells that a newer navigation has come. */
  private async openOnce(path: string, stale: () => boolean): Promise<void> {
    this.update({ errorText: "" });
    const current = this.currentNote();
    // The current note is flushed even when it is the one being opened again, and
    // the opened note's own waiting edit too: the text read below replaces them.
    await this.pipeline.flush(current && current.path !== path ? [current.path, path] : [path]);
    if (stale()) return;
    const version = this.pipeline.version(path);
    let snapshot: NoteSnapshot;
    try {
      snapshot = await this.deps.api.readSnapshot(path);
    } catch (error) {
      if (stale()) return;
      const listing = this.navListing;
      if (listing && listing.vaultPath !== this.notesVault) {
        // Nothing of the other vault stays on show; this one shows its note unread, taking no edits.
        this.showListing(listing, path, false, { errorText: errorText(error) });
      } else {
        this.update({ errorText: errorText(error) });
      }
      return;
    }
    if (stale()) return;
    this.showOpened(path, snapshot, this.pipeline.version(path) !== version);
  }

  private showOpened(path: string, snapshot: NoteSnapshot, editedMeanwhile: boolean): void {
    const listing = this.navListing;
    const base = listing?.notes ?? this.state.notes;
    const listed = base.find((note) => note.path === path);
    // An edit that came in while the text was read stays: its write is checked against the time it builds on.
    let record = editedMeanwhile
      ? (this.pipeline.waiting(path) ?? this.state.notes.find((note) => note.path === path))
      : undefined;
    if (!record) {
      record = readInto(listed ?? unlistedNote(path, this.dailyDirectory(), this.now()), snapshot.content);
      this.pipeline.times.set(path, snapshot.modifiedAt);
      this.conflicts.release(path);
    }
    const notes = listed ? base.map((note) => (note.path === path ? record : note)) : [record, ...base];
    if (listing) {
      this.showListing({ ...listing, notes }, path, true);
    } else {
      this.readTexts.add(path);
      this.update({ notes, activePath: path });
    }
    const vault = this.state.vault;
    if (vault) {
      rememberLastNote(this.storage(), vault.path, path);
      this.update({ recentPaths: recordRecent(this.storage(), vault.path, path) });
    }
  }

  /** Replaces the current note's content. */
  editContent = (content: string): void => {
    const note = this.currentNote();
    if (!note) return;
    if (this.editablePath(note.path) === null) {
      this.refuse(note.path);
      return;
    }
    const doc = { ...note, content, updatedAt: this.now() };
    this.replaceNote(doc);
    this.scheduleSave(doc);
  };

  setTags = (tags: readonly string[]): void => {
    const note = this.currentNote();
    if (!note || this.editablePath(note.path) === null) return;
    const clean: string[] = [];
    for (const tag of tags) {
      const trimmed = trimWs(tag);
      if (trimmed !== "" && !clean.includes(trimmed)) clean.push(trimmed);
    }
    const doc = { ...note, tags: clean, updatedAt: this.now() };
    this.replaceNote(doc);
    this.scheduleSave(doc);
  };

  addTag = async (): Promise<void> => {
    const answer = await this.deps.prompt(addTagPrompt);
    const note = this.currentNote();
    if (!answer || !note || note.tags.includes(answer)) return;
    this.setTags([...note.tags, answer]);
  };

  /** The title field's text while it is typed, so closing the window can commit it. */
  draftTitle = (text: string): void => {
    const note = this.currentNote();
    this.titleDraft = note ? { path: note.path, text } : null;
  };

  /** Renames the note after its title, when the title changed. */
  commitTitle = async (text: string): Promise<void> => {
    this.titleDraft = null;
    const since = this.navSeq;
    const doc = this.applyTitle(text);
    if (doc) await this.renameAfterTitle(doc, since, true);
  };

  /** Puts a changed title into the current note and schedules its save; answers the note, or nothing when unchanged. */
  private applyTitle(text: string): NoteDocument | undefined {
    const note = this.currentNote();
    if (!note || this.editablePath(note.path) === null) return undefined;
    const title = trimWs(text) || UNTITLED;
    // Leaving the field unchanged must not rename the file or add a heading.
    if (title === note.title) return undefined;
    const doc = { ...retitled(note, title), updatedAt: this.now() };
    this.replaceNote(doc);
    this.scheduleSave(doc);
    return doc;
  }

  /** A note that is not a daily note takes its file name from the title once its text is written. */
  private async renameAfterTitle(doc: NoteDocument, since: number, reload: boolean): Promise<void> {
    const vault = this.state.vault;
    if (doc.kind === "daily" || !vault) return;
    const { path, title } = doc;
    try {
      const renamed = await this.changeEntries(
        // A write that met a conflict or failed left the file as it was: its name waits until that is settled.
        async () => (this.conflicts.routes(path) || this.state.failedSave?.path === path ? path : this.deps.api.renameFromTitle(path, title)),
        (to) => (to === path ? [] : [{ from: path, to }]),
      );
      if (renamed !== path && reload) await this.load(vault, renamed, since);
    } catch (error) {
      this.update({ errorText: errorText(error) });
    }
  }

  /** Commits a title typed and not yet committed; answers the rename still to run. */
  private commitTitleDraft(): (() => Promise<void>) | undefined {
    const draft = this.titleDraft;
    this.titleDraft = null;
    if (!draft || draft.path !== this.currentNote()?.path) return undefined;
    const doc = this.applyTitle(draft.text);
    return doc ? () => this.renameAfterTitle(doc, this.navSeq, false) : undefined;
  }

  // ---- conflicts and recovery copies ---------------------------------

  reloadFromDisk = (): Promise<void> => this.resolver.reloadFromDisk();
  keepLocalCopy = (): Promise<void> => this.resolver.keepLocalCopy();
  overwriteDisk = (): Promise<void> => this.resolver.overwriteDisk();
  rereadConflictDisk = (): Promise<void> => this.resolver.rereadDisk();
  restoreRecovery = (): Promise<void> => this.offers.restore();
  discardRecovery = (): Promise<void> => this.offers.discard();

  /** Schedules the failed note again; an edit made since the failure is newer and goes instead. */
  retryFailedSave = (): void => {
    const failed = this.state.failedSave;
    if (!failed || !this.state.vault) return;
    this.pipeline.schedule(this.pipeline.waiting(failed.path) ?? failed);
  };
}

export type { ConflictState } from "./conflicts";
