// The vault session: which vault is open, which note is current, and the
// road every edit takes to disk. Edits wait for a pause per note, then go
// through one ordered chain of writes; each write first stores a recovery
// copy, so an edit that never reaches the note survives in the copy.

import type { NoteDocument, NoteKind, ParsedNote, FrontMatterParts } from "../model/note";
import { parseFrontMatter, parseNote, serializeNote, trimWs } from "../model/note";
import type { AppSettings } from "../model/settings";
import type { RecoveryBackup, VaultEntry, VaultInfo } from "../api/types";
import type { VaultApi } from "../api/vault";
import { errorText, onCloseRequested } from "../api/bridge";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";

export type SaveState = "saving" | "saved" | "error";

export interface ConflictState {
  /** The newest local version of the note whose write was refused. */
  local: NoteDocument;
  /** The note's text on disk when the conflict was found. */
  diskContent: string;
}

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
}

export type SessionApi = Pick<
  VaultApi,
  | "choose"
  | "list"
  | "listEntries"
  | "listBackups"
  | "readSnapshot"
  | "writeChecked"
  | "saveBackup"
  | "clearBackup"
  | "createNote"
  | "renameFromTitle"
>;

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
  storage?: Pick<Storage, "getItem" | "setItem"> | null;
  subscribeClose?: CloseSubscriber;
  now?: () => number;
}

export const POLL_INTERVAL_MS = 3000;
/** Closing waits this long for pending writes; what is left stays in the recovery copies. */
export const CLOSE_WAIT_MS = 5000;
export const RECENT_LIMIT = 20;
export const LAST_NOTE_KEY = "larkpen-last-note:";
export const RECENT_KEY = "larkpen-recent:";
const PLACEHOLDER_TITLE = "未命名笔记";
export const TAG_REFUSED = "标签不能包含空格、逗号或 #";
const tagRefused = /[\p{White_Space},#]/u;

/** One listing in one string, so a changed folder shows as a changed text. */
export function entrySignature(entries: readonly VaultEntry[]): string {
  return entries.map((entry) => `${entry.path}:${entry.updatedAt}`).join("|");
}

function defaultStorage(): Pick<Storage, "getItem" | "setItem"> | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

function stripMd(name: string): string {
  return name.replace(/\.md$/i, "");
}

/** The parsed fields replace the note's own; any the text no longer has is cleared, so it is never written back. */
function withParsed(note: NoteDocument, parsed: FrontMatterParts & Partial<ParsedNote>): NoteDocument {
  const next: NoteDocument = {
    path: note.path,
    title: parsed.title ? parsed.title : note.title,
    kind: note.kind,
    updatedAt: note.updatedAt,
    tags: parsed.tags,
    content: parsed.content,
  };
  if (parsed.frontmatter !== undefined) next.frontmatter = parsed.frontmatter;
  if (parsed.titleHeading !== undefined) next.titleHeading = parsed.titleHeading;
  if (parsed.dailyPrefix !== undefined) next.dailyPrefix = parsed.dailyPrefix;
  return next;
}

function parseByKind(text: string, kind: NoteKind): FrontMatterParts & Partial<ParsedNote> {
  return kind === "daily" ? parseFrontMatter(text, true) : parseNote(text);
}

export class VaultSession {
  private state: SessionState;
  private readonly listeners = new Set<() => void>();
  private deps: SessionDeps;

  // Bookkeeping that is never rendered and lives as long as the session.
  private readonly modifiedTimes = new Map<string, number>();
  private readonly conflictedPaths = new Set<string>();
  private readonly pendingDocs = new Map<string, NoteDocument>();
  private readonly saveTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private writeChain: Promise<void> = Promise.resolve();
  private signature = "";
  /** The newest version handed to the save path per note, so a conflict always shows the latest text. */
  private readonly latestLocal = new Map<string, NoteDocument>();
  /** The disk text seen when each note's conflict was found. */
  private readonly conflictDisk = new Map<string, string>();

  // Chain jobs and renames in flight; a poll that overlaps them would see the page's own change.
  private busy = 0;
  private acceptCount = 0;
  private polling = false;
  private openCount = 0;
  private started = false;
  private pollTimer: ReturnType<typeof setInterval> | undefined;
  private closeSubscription: Promise<(() => Promise<void>) | undefined> | undefined;

  constructor(deps: SessionDeps, initialNotes: NoteDocument[]) {
    this.deps = deps;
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
    };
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

  /** Sets state fields; other workspace operations (new notes, entry changes) use it too. */
  update = (patch: Partial<SessionState>): void => {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  };

  /** The note of `notes` at `activePath`, else the first note. */
  currentNote = (): NoteDocument | undefined => {
    const { notes, activePath } = this.state;
    return notes.find((note) => note.path === activePath) ?? notes[0];
  };

  /** Puts a changed note into `notes` in place of the one with its path. */
  replaceNote = (doc: NoteDocument): void => {
    this.update({ notes: this.state.notes.map((note) => (note.path === doc.path ? doc : note)) });
  };

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  private storage(): Pick<Storage, "getItem" | "setItem"> | undefined {
    const { storage } = this.deps;
    return storage === null ? undefined : (storage ?? defaultStorage());
  }

  private isDailyPath(path: string): boolean {
    return path.startsWith(`${this.deps.settings().dailyDirectory}/`);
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
    if (this.pollTimer !== undefined) clearInterval(this.pollTimer);
    this.pollTimer = undefined;
    const subscription = this.closeSubscription;
    this.closeSubscription = undefined;
    void subscription?.then((unlisten) => unlisten?.()).catch(() => undefined);
  };

  private startWatchers(): void {
    if (!this.started) return;
    if (this.pollTimer === undefined) this.pollTimer = setInterval(() => void this.poll(), POLL_INTERVAL_MS);
    if (this.closeSubscription === undefined) {
      const subscribe = this.deps.subscribeClose ?? (onCloseRequested as CloseSubscriber);
      this.closeSubscription = subscribe(() => this.flushBeforeClose()).catch(() => undefined);
    }
  }

  /** Writes what is pending before the window goes, but never holds the window open for long. */
  flushBeforeClose = async (): Promise<void> => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<void>((resolve) => {
      timer = setTimeout(resolve, CLOSE_WAIT_MS);
    });
    try {
      await Promise.race([this.flushAll(), limit]);
    } finally {
      clearTimeout(timer);
    }
  };

  private poll = async (): Promise<void> => {
    if (!this.state.vault || this.polling || this.busy > 0) return;
    this.polling = true;
    const accepted = this.acceptCount;
    try {
      const entries = await this.deps.api.listEntries();
      // The page's own write may have landed meanwhile; only a quiet listing is compared.
      if (accepted !== this.acceptCount || this.busy > 0) return;
      if (this.signature !== "" && entrySignature(entries) !== this.signature) {
        if (!this.state.externalChange) this.update({ externalChange: true });
      }
    } catch {
      // A failed listing says nothing about outside changes.
    } finally {
      this.polling = false;
    }
  };

  private acceptEntries(entries: VaultEntry[]): void {
    this.signature = entrySignature(entries);
    this.acceptCount++;
    this.update({ entries, externalChange: false });
  }

  // ---- the write chain ------------------------------------------------

  /** Appends a job to the chain; the chain itself never fails, so the next job always runs. */
  private enqueue(job: () => Promise<void>): Promise<void> {
    const run = async () => {
      this.busy++;
      try {
        await job();
      } catch {
        // Jobs report their own failures.
      } finally {
        this.busy--;
      }
    };
    this.writeChain = this.writeChain.then(run, run);
    return this.writeChain;
  }

  /** Runs a job in the chain, alone, and passes its result or failure to the caller. */
  private exclusive<T>(job: () => Promise<T>): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      void this.enqueue(async () => {
        try {
          resolve(await job());
        } catch (error) {
          reject(error);
        }
      });
    });
  }

  private diskTextFor(path: string): string {
    const open = this.state.activeConflict;
    if (open && open.local.path === path) return open.diskContent;
    return this.conflictDisk.get(path) ?? "";
  }

  /** Queues one write; its text is fixed now, later edits go to a later write. */
  queueWrite = (doc: NoteDocument): Promise<void> => {
    const text = serializeNote(doc);
    return this.enqueue(() => this.runWrite(doc, text));
  };

  private async runWrite(doc: NoteDocument, text: string): Promise<void> {
    const { api } = this.deps;
    const path = doc.path;

    if (this.conflictedPaths.has(path)) {
      // Nothing reaches the note while it is in conflict; the copy keeps the edit.
      try {
        await api.saveBackup(path, text);
      } catch (error) {
        this.update({ saveState: "error", errorText: errorText(error) });
        return;
      }
      if (this.conflictedPaths.has(path)) {
        this.update({ activeConflict: { local: this.latestLocal.get(path) ?? doc, diskContent: this.diskTextFor(path) } });
      }
      return;
    }

    try {
      await api.saveBackup(path, text);
      const result = await api.writeChecked(path, text, this.modifiedTimes.get(path) ?? null, false);
      if (result.status === "conflict") {
        this.conflictedPaths.add(path);
        const snapshot = await api.readSnapshot(path);
        this.conflictDisk.set(path, snapshot.content);
        this.update({
          activeConflict: { local: this.latestLocal.get(path) ?? doc, diskContent: snapshot.content },
          saveState: "error",
        });
        return;
      }
      if (result.status !== "saved") throw new Error(`未知的保存结果: ${String(result.status)}`);
      this.modifiedTimes.set(path, result.modifiedAt);
      await api.clearBackup(path);
      this.update({ failedSave: null, saveState: "saved" });
      this.acceptEntries(await api.listEntries());
    } catch (error) {
      this.update({ failedSave: doc, saveState: "error", errorText: errorText(error) });
    }
  }

  /** Starts or restarts the note's autosave pause. */
  scheduleSave = (doc: NoteDocument): void => {
    if (!this.state.vault) return;
    const path = doc.path;
    this.latestLocal.set(path, doc);
    if (this.conflictedPaths.has(path)) {
      // The diff follows the edit at once; the recovery copy goes through the chain so copies land in order.
      this.update({ activeConflict: { local: doc, diskContent: this.diskTextFor(path) } });
      void this.queueWrite(doc);
      return;
    }
    if (this.state.saveState !== "saving") this.update({ saveState: "saving" });
    this.pendingDocs.set(path, doc);
    const running = this.saveTimers.get(path);
    if (running !== undefined) clearTimeout(running);
    this.saveTimers.set(
      path,
      setTimeout(() => {
        this.saveTimers.delete(path);
        const pending = this.pendingDocs.get(path);
        this.pendingDocs.delete(path);
        if (pending) void this.queueWrite(pending);
      }, this.deps.settings().autosaveDelay),
    );
  };

  private takePending(path: string): NoteDocument | undefined {
    const timer = this.saveTimers.get(path);
    if (timer !== undefined) clearTimeout(timer);
    this.saveTimers.delete(path);
    const doc = this.pendingDocs.get(path);
    this.pendingDocs.delete(path);
    return doc;
  }

  /** Writes the note's pending edit now, then waits for every write queued so far. */
  flushNote = async (path: string): Promise<void> => {
    const doc = this.takePending(path);
    if (doc) void this.queueWrite(doc);
    await this.writeChain;
  };

  /** Writes every pending edit, in the order the notes became pending, and waits for the chain. */
  flushAll = async (): Promise<void> => {
    for (const path of [...this.pendingDocs.keys()]) {
      const doc = this.takePending(path);
      if (doc) void this.queueWrite(doc);
    }
    await this.writeChain;
  };

  /** Whether a note has an edit waiting for its pause (for tests and the close path). */
  hasPending = (path?: string): boolean => (path === undefined ? this.pendingDocs.size > 0 : this.pendingDocs.has(path));

  // ---- vault and notes ------------------------------------------------

  readRecent = (vaultPath: string): string[] => {
    let raw: string | null | undefined;
    try {
      raw = this.storage()?.getItem(RECENT_KEY + vaultPath);
    } catch {
      return [];
    }
    if (!raw) return [];
    try {
      const parsed: unknown = JSON.parse(raw);
      return Array.isArray(parsed) ? parsed.filter((item): item is string => typeof item === "string") : [];
    } catch {
      return [];
    }
  };

  private recordRecent(vault: VaultInfo, path: string): void {
    const list = [path, ...this.readRecent(vault.path).filter((item) => item !== path)].slice(0, RECENT_LIMIT);
    try {
      this.storage()?.setItem(RECENT_KEY + vault.path, JSON.stringify(list));
    } catch {
      // Storage full or unavailable: the list still holds for this session.
    }
    this.update({ recentPaths: list });
  }

  /** Makes the vault the open one and loads its notes; a failure goes to the caller. */
  loadVault = async (vault: VaultInfo, preferredPath?: string): Promise<void> => {
    this.update({ errorText: "", externalChange: false, vault });
    this.startWatchers();
    const { api } = this.deps;
    const [summaries, entries, backups] = await Promise.all([api.list(), api.listEntries(), api.listBackups()]);
    this.acceptEntries(entries);
    this.update({ offeredRecovery: backups[0] ?? null });

    const notes: NoteDocument[] = summaries.map((summary) => {
      const daily = this.isDailyPath(summary.path);
      return {
        path: summary.path,
        title: summary.title,
        updatedAt: summary.updatedAt,
        content: "",
        kind: daily ? "daily" : "note",
        tags: summary.tags.length > 0 ? [...summary.tags] : daily ? ["daily"] : [],
      };
    });
    const known = new Set(notes.map((note) => note.path));
    this.update({ recentPaths: this.readRecent(vault.path).filter((path) => known.has(path)) });

    if (notes.length === 0) {
      const path = `${this.deps.settings().noteDirectory}/${PLACEHOLDER_TITLE}.md`;
      const placeholder: NoteDocument = {
        path,
        title: PLACEHOLDER_TITLE,
        content: `# ${PLACEHOLDER_TITLE}\n\n`,
        kind: "note",
        tags: [],
        updatedAt: this.now(),
      };
      this.update({ notes: [placeholder], activePath: path });
      return;
    }

    this.update({ notes });
    let target = preferredPath;
    if (!target) {
      try {
        target = this.storage()?.getItem(LAST_NOTE_KEY + vault.path) ?? undefined;
      } catch {
        target = undefined;
      }
    }
    if (!target || !known.has(target)) target = notes[0]!.path;
    await this.openNote(target);
  };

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
    // Handed straight to a click handler, the argument is an event, not a path.
    const path = typeof preferredPath === "string" ? preferredPath : this.currentNote()?.path;
    try {
      await this.flushAll();
      await this.loadVault(vault, path);
    } catch (error) {
      this.update({ errorText: errorText(error) });
    }
  };

  /** Makes a note current with its text from disk. */
  openNote = async (path: string): Promise<void> => {
    this.update({ errorText: "" });
    const ticket = ++this.openCount;
    const current = this.currentNote();
    try {
      // The current note is flushed even when it is the one being opened again: the disk
      // text read below replaces the note in memory, and an edit still waiting would be lost.
      if (current) await this.flushNote(current.path);
      const snapshot = await this.deps.api.readSnapshot(path);
      if (ticket !== this.openCount) return; // a later open wins
      const listed = this.state.notes.find((note) => note.path === path);
      const kind: NoteKind = listed?.kind ?? (this.isDailyPath(path) ? "daily" : "note");
      const parsed = parseByKind(snapshot.content, kind);
      this.modifiedTimes.set(path, snapshot.modifiedAt);
      this.conflictedPaths.delete(path);
      this.update({
        notes: this.state.notes.map((note) => (note.path === path ? withParsed(note, parsed) : note)),
        activePath: path,
      });
      const vault = this.state.vault;
      if (vault) {
        try {
          this.storage()?.setItem(LAST_NOTE_KEY + vault.path, path);
        } catch {
          // Not remembered; nothing else depends on it.
        }
        this.recordRecent(vault, path);
      }
    } catch (error) {
      this.update({ errorText: errorText(error) });
    }
  };

  /** Replaces the current note's content. */
  editContent = (content: string): void => {
    const note = this.currentNote();
    if (!note) return;
    const doc = { ...note, content, updatedAt: this.now() };
    this.replaceNote(doc);
    this.scheduleSave(doc);
  };

  setTags = (tags: readonly string[]): void => {
    const note = this.currentNote();
    if (!note) return;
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
    const answer = await this.deps.prompt({
      title: "添加标签",
      message: "标签会写入当前笔记的 Frontmatter。",
      label: "标签名称",
      placeholder: "例如：project",
      confirmLabel: "添加",
      validate: (value) => (tagRefused.test(value) ? TAG_REFUSED : undefined),
    });
    const note = this.currentNote();
    if (!answer || !note || note.tags.includes(answer)) return;
    this.setTags([...note.tags, answer]);
  };

  /** Renames the note after its title, when the title changed. */
  commitTitle = async (text: string): Promise<void> => {
    const note = this.currentNote();
    if (!note) return;
    const title = trimWs(text) || "Untitled";
    // Leaving the field unchanged must not rename the file or add a heading.
    if (title === note.title) return;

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

    const vault = this.state.vault;
    if (note.kind === "daily" || !vault) return;
    this.busy++;
    try {
      await this.flushNote(doc.path);
      const renamed = await this.deps.api.renameFromTitle(doc.path, title);
      if (renamed !== doc.path) {
        this.modifiedTimes.delete(doc.path);
        await this.loadVault(vault, renamed);
      }
    } catch (error) {
      this.update({ errorText: errorText(error) });
    } finally {
      this.busy--;
    }
  };

  // ---- conflicts ------------------------------------------------------

  /** Ends a note's conflict in the bookkeeping; edits still waiting for the pause belong to the settled version. */
  private settleConflict(path: string): void {
    this.takePending(path);
    this.conflictedPaths.delete(path);
    this.conflictDisk.delete(path);
    this.latestLocal.delete(path);
  }

  /** Takes the disk version; the local version is dropped. */
  reloadFromDisk = async (): Promise<void> => {
    const conflict = this.state.activeConflict;
    if (!conflict) return;
    const path = conflict.local.path;
    this.takePending(path);
    try {
      // Resolutions run in the chain, so no write queued earlier can land after them.
      await this.exclusive(async () => {
        const { api } = this.deps;
        const snapshot = await api.readSnapshot(path);
        const parsed = parseByKind(snapshot.content, conflict.local.kind);
        await api.clearBackup(path);
        this.modifiedTimes.set(path, snapshot.modifiedAt);
        this.settleConflict(path);
        const now = this.now();
        this.update({
          notes: this.state.notes.map((note) =>
            note.path === path ? { ...withParsed(note, parsed), updatedAt: now } : note,
          ),
          activeConflict: null,
          saveState: "saved",
        });
      });
    } catch (error) {
      this.update({ errorText: errorText(error) });
    }
  };

  /** Saves the local version as a new note beside the conflicted one and opens it. */
  keepLocalCopy = async (): Promise<void> => {
    const conflict = this.state.activeConflict;
    const vault = this.state.vault;
    if (!conflict || !vault) return;
    const path = conflict.local.path;
    this.busy++;
    try {
      const copyPath = await this.exclusive(async () => {
        const { api } = this.deps;
        const local = this.latestLocal.get(path) ?? conflict.local;
        const slash = path.lastIndexOf("/");
        const folder = slash >= 0 ? path.slice(0, slash) : "";
        const created = await api.createNote(folder, `${stripMd(local.title)} - 本地副本`, serializeNote(local));
        await api.clearBackup(path);
        this.settleConflict(path);
        this.update({ activeConflict: null, saveState: "saved" });
        return created;
      });
      await this.loadVault(vault, copyPath);
    } catch (error) {
      this.update({ errorText: errorText(error) });
    } finally {
      this.busy--;
    }
  };

  /** Writes the local version over the disk version after the user confirms. */
  overwriteDisk = async (): Promise<void> => {
    const conflict = this.state.activeConflict;
    if (!conflict) return;
    const path = conflict.local.path;
    const confirmed = await this.deps.confirm({
      title: "覆盖磁盘版本？",
      message: "当前本地内容将覆盖 Obsidian 中更新的版本，此操作无法自动撤销。",
      confirmLabel: "保留并覆盖",
      danger: true,
      detail: path,
    });
    if (!confirmed) return;
    try {
      await this.exclusive(async () => {
        const { api } = this.deps;
        const local = this.latestLocal.get(path) ?? conflict.local;
        const result = await api.writeChecked(path, serializeNote(local), this.modifiedTimes.get(path) ?? null, true);
        if (result.status === "saved") this.modifiedTimes.set(path, result.modifiedAt);
        await api.clearBackup(path);
        this.settleConflict(path);
        this.update({ activeConflict: null, saveState: "saved" });
        this.acceptEntries(await api.listEntries());
      });
    } catch (error) {
      this.update({ errorText: errorText(error) });
    }
  };

  // ---- recovery copies and failed saves -------------------------------

  /** Puts the offered copy's text back into its note and saves it. */
  restoreRecovery = (): void => {
    const copy = this.state.offeredRecovery;
    if (!copy) return;
    const now = this.now();
    const existing = this.state.notes.find((note) => note.path === copy.path);
    const base: NoteDocument = existing ?? {
      path: copy.path,
      title: stripMd(copy.path.slice(copy.path.lastIndexOf("/") + 1)) || "Recovered note",
      kind: this.isDailyPath(copy.path) ? "daily" : "note",
      updatedAt: now,
      tags: [],
      content: "",
    };
    const doc = { ...withParsed(base, parseByKind(copy.content, base.kind)), updatedAt: now };
    this.update({
      notes: existing
        ? this.state.notes.map((note) => (note.path === doc.path ? doc : note))
        : [doc, ...this.state.notes],
      activePath: doc.path,
      offeredRecovery: null,
    });
    this.scheduleSave(doc);
  };

  discardRecovery = async (): Promise<void> => {
    const copy = this.state.offeredRecovery;
    if (!copy) return;
    const confirmed = await this.deps.confirm({
      title: "丢弃恢复备份？",
      message: "这份未完成的编辑将被永久丢弃。",
      confirmLabel: "丢弃备份",
      danger: true,
      detail: copy.path,
    });
    if (!confirmed) return;
    try {
      await this.deps.api.clearBackup(copy.path);
      if (this.state.offeredRecovery === copy) this.update({ offeredRecovery: null });
    } catch (error) {
      this.update({ errorText: errorText(error) });
    }
  };

  /** Schedules the failed note again; an edit made since the failure is newer and goes instead. */
  retryFailedSave = (): void => {
    const failed = this.state.failedSave;
    if (!failed) return;
    this.scheduleSave(this.pendingDocs.get(failed.path) ?? failed);
  };
}
