// The vault session: which vault is open, which note is current and what the
// page shows of them. Edits take the save pipeline to disk; the session
// decides whose text counts as read (only such a note can be edited), which
// note a navigation ends on (the last one asked for), and how conflicts and
// recovery copies are resolved.

import type { NoteDocument } from "../model/note";
import { serializeNote, trimWs } from "../model/note";
import type { AppSettings } from "../model/settings";
import type { NoteSnapshot, RecoveryBackup, VaultEntry, VaultInfo } from "../api/types";
import { errorText, onCloseRequested } from "../api/bridge";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";
import { ConflictBook, type ConflictState, type DiskRead } from "./conflicts";
import { listedNote, localCopyPlace, movedPath, placeholderNote, readInto, unlistedNote } from "./noteTexts";
import { OutsideChangePoll } from "./outsideChangePoll";
import { readLastNote, readRecent, recordRecent, rememberLastNote } from "./recentNotes";
import { RecoveryCopies, type PageStorage } from "./recoveryCopies";
import { SavePipeline } from "./savePipeline";
import type { SessionApi } from "./sessionApi";
import { UNREAD_REFUSED, UNTITLED, addTagPrompt, discardConfirm, overwriteConfirm } from "./texts";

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
  changeEntries = async <T>(operation: () => Promise<T>, changes: (result: T) => PathChange[]): Promise<T> => {
    this.ownChanges++;
    try {
      await this.pipeline.flushAll();
      return await this.pipeline.chain.exclusive(async () => {
        const result = await operation();
        for (const change of changes(result)) this.followMove(change);
        return result;
      });
    } finally {
      this.ownChanges--;
    }
  };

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
    if (ticket === this.loadTicket) await this.offerRecovery(backups, ticket);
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

  /** Offers the newest recovery copy that differs from its note on disk; the others that match are cleared. */
  private async offerRecovery(backups: RecoveryBackup[], ticket: number): Promise<void> {
    for (const copy of backups) {
      const disk = await this.deps.api.readSnapshot(copy.path).catch(() => undefined);
      if (ticket !== this.loadTicket) return;
      if (disk?.content !== copy.content) {
        this.update({ offeredRecovery: copy });
        return;
      }
      // Version 0: a copy this page stored since the listing is newer and stays.
      await this.copies.clear(copy.path, 0).catch(() => undefined);
    }
    this.update({ offeredRecovery: null });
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
    let doc: NoteDocument;
    if (note.kind === "daily") {
      doc = { ...note, title, updatedAt: this.now() };
      if (note.dailyPrefix !== undefined) {
        const lines = note.dailyPrefix.split("\n");
        const index = lines.findIndex((line) => line.startsWith("# "));
        if (index >= 0) {
          lines[index] = `# ${title}`;
          doc.dailyPrefix = lines.join("\n");
        }
      }
    } else {
      doc = { ...note, title, titleHeading: true, updatedAt: this.now() };
    }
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

  // ---- conflicts ------------------------------------------------------

  /**
   * Runs a resolution of the note's conflict in the chain, after every write
   * queued before it; the note takes no edits meanwhile. `job` answers the
   * state to show once resolved, or nothing when the conflict stays open.
   */
  private async resolveConflict(path: string, job: () => Promise<Partial<SessionState> | undefined>): Promise<boolean> {
    this.resolving = path;
    // Edits made in the conflict are part of its local version; those made after
    // the note was opened again are written first.
    if (this.conflicts.routes(path)) this.pipeline.drop(path);
    else void this.pipeline.flush([path]);
    this.update({});
    try {
      const patch = await this.pipeline.chain.exclusive(job);
      if (!patch) return false;
      const offered = this.state.offeredRecovery;
      this.update({
        ...patch,
        activeConflict: null,
        saveState: "saved",
        // The resolution removed the note's copy; its offer goes with it.
        offeredRecovery: offered?.path === path ? null : offered,
      });
      return true;
    } catch (error) {
      this.update({ errorText: errorText(error) });
      return false;
    } finally {
      this.resolving = null;
      this.update({});
    }
  }

  /** Takes the disk version; the local version is dropped. */
  reloadFromDisk = async (): Promise<void> => {
    const conflict = this.state.activeConflict;
    if (!conflict) return;
    const { path } = conflict.local;
    await this.resolveConflict(path, async () => {
      const snapshot = await this.deps.api.readSnapshot(path);
      await this.copies.clear(path);
      this.pipeline.times.set(path, snapshot.modifiedAt);
      this.conflicts.settle(path);
      this.readTexts.add(path);
      const now = this.now();
      const notes = this.state.notes.map((note) =>
        note.path === path ? { ...readInto(note, snapshot.content), updatedAt: now } : note,
      );
      return { notes };
    });
  };

  /** Saves the local version as a new note beside the conflicted one and opens it. */
  keepLocalCopy = async (): Promise<void> => {
    const conflict = this.state.activeConflict;
    const vault = this.state.vault;
    if (!conflict || !vault) return;
    const { path } = conflict.local;
    const since = this.navSeq;
    let copyPath = "";
    this.ownChanges++;
    try {
      await this.resolveConflict(path, async () => {
        const local = this.conflicts.local(path) ?? conflict.local;
        const { folder, name } = localCopyPlace(path, local.title);
        copyPath = await this.deps.api.createNote(folder, name, serializeNote(local));
        await this.copies.clear(path);
        this.conflicts.settle(path);
        return {};
      });
    } finally {
      this.ownChanges--;
    }
    if (!copyPath) return;
    try {
      await this.load(vault, copyPath, since);
    } catch (error) {
      this.update({ errorText: errorText(error) });
    }
  };

  /**
   * Writes the local version over the disk version the user was shown, after
   * a confirmation. A disk text that changed again since is shown instead of
   * being overwritten unseen, and nothing is offered while it cannot be read.
   */
  overwriteDisk = async (): Promise<void> => {
    const conflict = this.state.activeConflict;
    if (!conflict || conflict.diskContent === null) return;
    const { path } = conflict.local;
    if (!(await this.deps.confirm(overwriteConfirm(path)))) return;
    await this.resolveConflict(path, async () => {
      const { api } = this.deps;
      const local = this.conflicts.local(path) ?? conflict.local;
      const result = await api.writeChecked(path, serializeNote(local), this.conflicts.diskTime(path) ?? null, false);
      if (result.status !== "saved") {
        await this.readConflictDisk(path);
        return undefined;
      }
      this.pipeline.times.set(path, result.modifiedAt);
      await this.copies.clear(path);
      this.conflicts.settle(path);
      this.acceptEntries(await api.listEntries());
      return {};
    });
  };

  /** Reads the conflicted note's disk text again, after it could not be read or changed again. */
  rereadConflictDisk = async (): Promise<void> => {
    const conflict = this.state.activeConflict;
    if (conflict) await this.readConflictDisk(conflict.local.path);
  };

  private async readConflictDisk(path: string): Promise<void> {
    let disk: DiskRead;
    try {
      const snapshot = await this.deps.api.readSnapshot(path);
      disk = { content: snapshot.content, modifiedAt: snapshot.modifiedAt };
    } catch (error) {
      disk = { error: errorText(error) };
    }
    this.conflicts.setDisk(path, disk);
    const shown = this.state.activeConflict;
    if (shown?.local.path === path) this.update({ activeConflict: this.conflicts.view(path) });
  }

  // ---- recovery copies and failed saves -------------------------------

  /**
   * Puts the offered copy's text back into its note. When the note on disk
   * changed since the copy's text was based on it (or that is not known),
   * the restore goes to the conflict view with the disk text, never straight
   * to disk; a copy that equals the disk text is only cleared.
   */
  restoreRecovery = async (): Promise<void> => {
    const copy = this.state.offeredRecovery;
    if (!copy || !this.state.vault) return;
    const { path } = copy;
    const listed = this.state.notes.find((note) => note.path === path);
    let disk: NoteSnapshot | undefined;
    try {
      await this.pipeline.flush([path]);
      disk = await this.deps.api.readSnapshot(path);
    } catch (error) {
      // A listed note that cannot be read is not restored over blind; an unlisted one is made anew.
      if (listed) {
        this.update({ errorText: errorText(error) });
        return;
      }
    }
    if (disk?.content === copy.content) {
      await this.copies.clear(path).catch(() => undefined);
      this.update({ offeredRecovery: null });
      return;
    }
    const now = this.now();
    const local = { ...readInto(listed ?? unlistedNote(path, this.dailyDirectory(), now), copy.content), updatedAt: now };
    const notes = listed ? this.state.notes.map((note) => (note.path === path ? local : note)) : [local, ...this.state.notes];
    this.readTexts.add(path);
    const unchanged = disk === undefined || this.copies.base(path) === disk.modifiedAt;
    if (unchanged) {
      if (disk) this.pipeline.times.set(path, disk.modifiedAt);
      this.update({ notes, activePath: path, offeredRecovery: null });
      this.scheduleSave(local);
      return;
    }
    this.conflicts.start(local, this.pipeline.version(path), { content: disk!.content, modifiedAt: disk!.modifiedAt });
    this.update({
      notes,
      activePath: path,
      offeredRecovery: null,
      activeConflict: this.conflicts.view(path),
      saveState: "error",
    });
  };

  discardRecovery = async (): Promise<void> => {
    const copy = this.state.offeredRecovery;
    if (!copy) return;
    if (!(await this.deps.confirm(discardConfirm(copy.path)))) return;
    try {
      await this.copies.clear(copy.path);
      if (this.state.offeredRecovery === copy) this.update({ offeredRecovery: null });
    } catch (error) {
      this.update({ errorText: errorText(error) });
    }
  };

  /** Schedules the failed note again; an edit made since the failure is newer and goes instead. */
  retryFailedSave = (): void => {
    const failed = this.state.failedSave;
    if (!failed || !this.state.vault) return;
    this.pipeline.schedule(this.pipeline.waiting(failed.path) ?? failed);
  };
}

export type { ConflictState } from "./conflicts";
