// The road of an edit to disk. Each edit waits for a pause of its note, then
// joins the one ordered chain of writes; each write first stores a recovery
// copy, so an edit that never reaches its note survives in the copy. A note
// in conflict keeps its edits in the conflict and in its copy only. Edits are
// numbered in one sequence for all notes, so an older version never overtakes
// a newer one, also when another note comes to take a path. A version whose
// write failed is kept until a later version of its note reaches the disk:
// the note shows it again when reopened, and it is written again by itself,
// so its text is never silently lost. A copy that cannot be stored never
// stops the note's own write. While a note's edits keep coming without a
// pause, its copy is stored every little while all the same, off the chain,
// so a crash loses at most that while of typing.
//
// The pipeline owns what the page says of saving: each note's save status
// (`status`), the page's one status that the header shows (`pageStatus`),
// and the disk time each note's text builds on (`knownTime`).

import type { VaultEntry } from "../api/types";
import { errorText } from "../api/bridge";
import type { NoteDocument } from "../model/note";
import { serializeNote } from "../model/note";
import type { ConflictBook, DiskRead } from "./conflicts";
import { CopyCadence } from "./copyCadence";
import { movedPath } from "./noteTexts";
import type { RecoveryCopies } from "./recoveryCopies";
import { SaveRetries } from "./saveRetries";
import { SaveScheduler } from "./saveScheduler";
import type { SessionApi } from "./sessionApi";
import type { SaveState } from "./sessionState";
import { WriteChain } from "./writeChain";

/** One version of a note on its way to disk. */
interface Edit {
  doc: NoteDocument;
  version: number;
  /** How many path moves had happened when the edit was made; later ones still apply to it. */
  mark: number;
  /** The exact text to write, when it is not the document's serialized form. */
  text?: string;
  /** Why its write failed, for a version that failed. */
  error?: string;
}

const textOf = (edit: Edit): string => edit.text ?? serializeNote(edit.doc);

/** How one write ended; `path` is where it went, after the moves made while it waited. */
export type WriteOutcome =
  | { status: "saved"; path: string }
  | { status: "conflict"; path: string }
  | { status: "removed" }
  | { status: "failed"; error: unknown };

/** A note or folder the session moved (`to` its new path) or removed (`to` null). */
interface PathMove {
  from: string;
  to: string | null;
}

/** Where one note stands on its way to disk. */
export type NoteSaveState = "saved" | "saving" | "failed" | "conflict";

export interface NoteSaveStatus {
  state: NoteSaveState;
  /** The note's newest version whose write failed, while no later write took its place. */
  failed?: NoteDocument;
  /** Whether a recovery copy holds every edit of the note that is not on disk, its conflict's local version included. */
  kept: boolean;
}

/** What the header and the failed-save banner show of saving. */
export interface PageSaveStatus {
  saveState: SaveState;
  /** The failed version to show: the current note's, else the newest of the open vault. */
  failedSave: NoteDocument | null;
  /** Whether a recovery copy holds that version's text. */
  failedSaveCopied: boolean;
}

export interface PipelineHooks {
  /** A note's save status may have changed. */
  changed(): void;
  /** A failure to show in the error field. */
  error(text: string): void;
  /** No failed version is left whose failure read this text: the error field lets it go. */
  failureGone(text: string): void;
  /** A conflict was found for the note, or its local version or disk text changed. */
  conflictChanged(path: string): void;
  entries(entries: VaultEntry[]): void;
}

export interface PipelineDeps {
  api: () => SessionApi;
  /** The open vault's path: a failed version belongs to the vault it was written to. */
  vault: () => string | undefined;
  delay: () => number;
  copies: RecoveryCopies;
  conflicts: ConflictBook;
  hooks: PipelineHooks;
}

/** The map kept for one vault, made at its first use. */
function ofVault<T>(byVault: Map<string | undefined, Map<string, T>>, vault: string | undefined): Map<string, T> {
  let map = byVault.get(vault);
  if (!map) {
    map = new Map();
    byVault.set(vault, map);
  }
  return map;
}

/** Re-keys the entries at or below `from` to `to`, or drops them when `to` is null. */
function movePaths<T>(map: Map<string, T>, from: string, to: string | null, retarget = (value: T, _path: string) => value): void {
  for (const [path, value] of [...map]) {
    const target = movedPath(path, from, to ?? from);
    if (target === undefined) continue;
    map.delete(path);
    if (to !== null) map.set(target, retarget(value, target));
  }
}

export class SavePipeline {
  readonly chain = new WriteChain();
  /** The modification time the page last saw per note, per vault: from a read or from its own save. */
  private readonly timesByVault = new Map<string | undefined, Map<string, number>>();
  private readonly versions = new Map<string, number>();
  private lastVersion = 0;
  /**
   * The newest version of each note whose write failed, until a later version
   * is saved or meets a conflict, per vault: a note of another vault at the
   * same path is another note.
   */
  private readonly failedByVault = new Map<string | undefined, Map<string, Edit>>();
  private readonly saves = new SaveScheduler<Edit>((edit) => void this.queueWrite(edit));
  /** During a conflict the copies of a note's edits wait for a pause too, like saves. */
  private readonly conflictCopies = new SaveScheduler<Edit>((edit) => void this.queueCopy(edit));
  /** Queued edits whose write has not ended yet, newest per note. */
  private readonly queued = new Map<string, Edit>();
  private readonly moves: PathMove[] = [];
  private readonly retries = new SaveRetries(() => this.retryFailed());
  private readonly cadence = new CopyCadence((path) => this.copyDue(path));
  /** Copies stored while edits keep coming, not yet answered. */
  private readonly copying = new Set<Promise<void>>();
  /** Entry operations running alone in the chain: no copy is stored meanwhile. */
  private changes = 0;
  /** An edit was made while no vault is open: it lives in memory only. */
  private inMemory = false;
  /** The last note creation failed, and no write or creation succeeded since. */
  private creationFailed = false;

  constructor(private readonly deps: PipelineDeps) {}

  /** The disk time of the text the page last read or wrote for the note in the open vault. */
  knownTime(path: string): number | undefined {
    return this.times().get(path);
  }

  /** The page read the note's text of this disk time and builds on it from now on. */
  sawDisk(path: string, modifiedAt: number): void {
    this.times().set(path, modifiedAt);
  }

  /** An edit was made while no vault is open: nothing is written. */
  keptInMemory(): void {
    if (this.inMemory) return;
    this.inMemory = true;
    this.deps.hooks.changed();
  }

  /** A note creation ended: a failed one shows as an error until a later write or creation succeeds. */
  created(ok: boolean): void {
    if (this.creationFailed === !ok) return;
    this.creationFailed = !ok;
    this.deps.hooks.changed();
  }

  /** Starts or restarts the note's pause. */
  schedule(doc: NoteDocument): void {
    const edit = this.edit(doc);
    this.cadence.edited(doc.path);
    if (this.deps.conflicts.routes(doc.path)) {
      this.joinConflict(edit);
      this.conflictCopies.schedule(doc.path, edit, this.deps.delay());
      return;
    }
    const wasSaving = this.status(doc.path).state === "saving";
    this.saves.schedule(doc.path, edit, this.deps.delay());
    if (!wasSaving) this.deps.hooks.changed();
  }

  /** Where the note stands on its way to disk, in the open vault. */
  status(path: string): NoteSaveStatus {
    const failed = this.failedHere(path);
    const state: NoteSaveState =
      this.deps.conflicts.idOf(path) !== undefined
        ? "conflict"
        : failed
          ? "failed"
          : this.saves.peek(path) || this.queued.has(path)
            ? "saving"
            : "saved";
    const kept = this.notOnDisk(path).every((edit) => this.deps.copies.holds(edit.doc.path, edit.version));
    return failed ? { state, failed: failed.doc, kept } : { state, kept };
  }

  /**
   * The page's one save status in the vault (the open one, for a state
   * about to be shown): an error while any of its notes has a failed version
   * or an open conflict, so a save of another note never hides it, or while
   * a failed note creation was not followed by a success; saving while an
   * edit waits or is written or an entry operation runs; else saved.
   */
  pageStatus(vault: string | undefined, currentPath: string): PageSaveStatus {
    if (vault === undefined) {
      return { saveState: this.inMemory ? "unstored" : "saved", failedSave: null, failedSaveCopied: false };
    }
    const versions = ofVault(this.failedByVault, vault);
    const failed = versions.get(currentPath) ?? [...versions.values()].sort((a, b) => b.version - a.version)[0];
    const failedSave = failed ? (this.current(failed)?.doc ?? null) : null;
    const failedSaveCopied = failedSave !== null && this.deps.copies.holds(failedSave.path, failed!.version, vault);
    const saveState: SaveState =
      failed || this.creationFailed || this.deps.conflicts.paths().length > 0
        ? "error"
        : this.saves.waiting().length > 0 || this.queued.size > 0 || this.changes > 0
          ? "saving"
          : "saved";
    return { saveState, failedSave, failedSaveCopied };
  }

  /**
   * Writes a new version of the note now, ahead of any pause, with the exact
   * text given; it replaces the version waiting for its pause, which it must
   * hold. Answers how the write ended.
   */
  writeNow(doc: NoteDocument, text: string): Promise<WriteOutcome> {
    this.saves.take(doc.path);
    return this.queueWrite({ ...this.edit(doc), text });
  }

  /** How many edits the note has had; a change tells that it was edited meanwhile. */
  version(path: string): number {
    return this.versions.get(path) ?? 0;
  }

  /** The note's newest version whose write failed and that no later write has replaced, in the open vault. */
  unsaved(path: string): NoteDocument | undefined {
    return this.failedHere(path)?.doc;
  }

  /** The user discarded the recovery copy holding `text`: the failed version it kept goes with it. */
  discardUnsaved(path: string, text: string): void {
    const failed = this.failedHere(path);
    if (failed && textOf(failed) === text) this.dropUnsaved(path);
  }

  /** The note's failed version is given up: the user took another text for the note, and it is not written again. */
  dropUnsaved(path: string): void {
    this.forgetFailure(this.failed(), path);
  }

  /** The note's newest version that still waits for its pause. */
  waiting(path: string): NoteDocument | undefined {
    return (this.saves.peek(path) ?? this.conflictCopies.peek(path))?.doc;
  }

  /** Writes the notes' waiting edits now, then waits for every write queued so far. */
  async flush(paths: readonly string[]): Promise<void> {
    for (const path of paths) this.release(path);
    await this.idle();
  }

  /** Writes every waiting edit, in the order the notes became pending, and waits for the chain. */
  async flushAll(): Promise<void> {
    for (const edit of this.saves.takeAll()) void this.queueWrite(edit);
    for (const edit of this.conflictCopies.takeAll()) void this.queueCopy(edit);
    await this.idle();
  }

  /**
   * Runs an entry operation alone in the chain once every pending edit is
   * written; no copy is stored while it runs, so none lands at a path it
   * moves away from.
   */
  async exclusive<T>(job: () => Promise<T>): Promise<T> {
    this.changes++;
    this.deps.hooks.changed();
    try {
      await this.flushAll();
      await Promise.all(this.copying);
      return await this.chain.exclusive(job);
    } finally {
      this.changes--;
      this.deps.hooks.changed();
    }
  }

  /** Drops the note's waiting edits: a conflict resolution decides what becomes of them. */
  drop(path: string): void {
    this.saves.take(path);
    this.conflictCopies.take(path);
  }

  /** Stores a recovery copy of every edit not yet on disk, whether it waits for its pause or its turn, or failed. */
  async copyUnsaved(): Promise<void> {
    await Promise.all(this.unsavedEdits().map((edit) => this.storeCopy(edit, textOf(edit)).catch(() => undefined)));
  }

  /** Writes every failed version again now: the window closes, or another write of the vault succeeded. */
  retryNow(): void {
    this.retries.now();
  }

  /**
   * The notes with an edit that is neither on disk nor in a recovery copy:
   * those of the open vault by their paths, a failed version of another
   * vault by its vault's path and its own.
   */
  unkept(): string[] {
    const vault = this.deps.vault();
    const paths = new Set<string>();
    for (const path of new Set(this.notOnDisk().map((edit) => edit.doc.path))) {
      if (!this.status(path).kept) paths.add(path);
    }
    for (const [owner, failed] of this.failedByVault) {
      if (owner === vault) continue;
      for (const edit of failed.values()) {
        if (!this.deps.copies.holds(edit.doc.path, edit.version, owner)) paths.add(`${owner}/${edit.doc.path}`);
      }
    }
    return [...paths];
  }

  /** How many moves have happened; edits made from records older than that follow the moves after it. */
  mark(): number {
    return this.moves.length;
  }

  /** The path after every move since `mark`, or null when one of them removed it. */
  follow(path: string, mark: number): string | null {
    let current: string | null = path;
    for (const move of this.moves.slice(mark)) {
      if (current === null) break;
      const moved = movedPath(current, move.from, move.to ?? move.from);
      if (moved !== undefined) current = move.to === null ? null : moved;
    }
    return current;
  }

  /**
   * Records a move or removal made by the session; waiting edits and the
   * known times follow the note to its new path, or are dropped with it, and
   * writes already queued take the new path when their turn comes.
   */
  moved(from: string, to: string | null): void {
    this.moves.push({ from, to });
    for (const scheduler of [this.saves, this.conflictCopies]) {
      for (const edit of scheduler.waiting()) {
        const target = movedPath(edit.doc.path, from, to ?? from);
        if (target === undefined) continue;
        scheduler.take(edit.doc.path);
        if (to !== null) scheduler.schedule(target, { ...edit, doc: { ...edit.doc, path: target } }, this.deps.delay());
      }
    }
    movePaths(this.times(), from, to);
    movePaths(this.versions, from, to);
    const mark = this.mark();
    const failed = this.failed();
    const gone = [...failed.keys()].filter((path) => to === null && movedPath(path, from, from) !== undefined);
    for (const path of gone) this.forgetFailure(failed, path);
    movePaths(failed, from, to, (edit, path) => ({ ...edit, doc: { ...edit.doc, path }, mark }));
    for (const path of this.cadence.paths()) {
      if (movedPath(path, from, to ?? from) === undefined) continue;
      this.cadence.settled(path);
      const target = to === null ? undefined : movedPath(path, from, to);
      if (target !== undefined) this.cadence.edited(target);
    }
  }

  private edit(doc: NoteDocument): Edit {
    const version = ++this.lastVersion;
    this.versions.set(doc.path, version);
    return { doc, version, mark: this.mark() };
  }

  private release(path: string): void {
    const edit = this.saves.take(path);
    if (edit) void this.queueWrite(edit);
    const copy = this.conflictCopies.take(path);
    if (copy) void this.queueCopy(copy);
  }

  /** The edit with its note's path after the moves since it was made; undefined when its note was removed. */
  private current(edit: Edit): Edit | undefined {
    const path = this.follow(edit.doc.path, edit.mark);
    if (path === null) return undefined;
    return path === edit.doc.path ? edit : { ...edit, doc: { ...edit.doc, path }, mark: this.mark() };
  }

  /** Queues one write; its text is fixed now, later edits go to a later write. */
  private queueWrite(edit: Edit): Promise<WriteOutcome> {
    const text = textOf(edit);
    this.queued.set(edit.doc.path, edit);
    return this.chain.exclusive(() => this.runWrite(edit, text));
  }

  private async runWrite(queued: Edit, text: string): Promise<WriteOutcome> {
    try {
      return await this.write(queued, text);
    } finally {
      this.unqueue(queued);
    }
  }

  private async write(queued: Edit, text: string): Promise<WriteOutcome> {
    const edit = this.current(queued);
    if (!edit) return { status: "removed" };
    const { doc } = edit;
    if (this.deps.conflicts.routes(doc.path)) {
      // Nothing reaches the note while it is in conflict; the copy keeps the edit.
      this.joinConflict(edit);
      await this.storeConflictCopy(edit, text);
      return { status: "conflict", path: doc.path };
    }
    const api = this.deps.api();
    try {
      // A copy that cannot be stored (its folder full or refused) must not keep the text from its note.
      await this.storeCopy(edit, text).catch(() => undefined);
      const result = await api.writeChecked(doc.path, text, this.knownTime(doc.path) ?? null, false);
      if (result.status === "conflict") {
        // The conflict's local version is this edit or a newer one: it holds the failed text from now on.
        this.settled(edit);
        await this.startConflict(edit);
        return { status: "conflict", path: doc.path };
      }
      if (result.status !== "saved") throw new Error(`未知的保存结果: ${String(result.status)}`);
      this.sawDisk(doc.path, result.modifiedAt);
      this.settled(edit);
      this.created(true);
    } catch (error) {
      this.keepFailed({ ...edit, error: errorText(error) });
      this.deps.hooks.error(errorText(error));
      this.retries.failed();
      return { status: "failed", error };
    }
    // The text is on disk: a copy that cannot be cleared or a listing that fails takes nothing from that.
    await this.deps.copies.clear(doc.path, edit.version, text).catch(() => undefined);
    this.cadence.settled(doc.path);
    await api.listEntries().then(this.deps.hooks.entries, () => undefined);
    // There is room on the disk again: what failed before goes now.
    this.retries.now();
    return { status: "saved", path: doc.path };
  }

  /** Writes each failed version of the open vault again, unless a newer one is on its way; answers whether any is left, in any vault. */
  private retryFailed(): boolean {
    for (const [path, edit] of this.failed()) {
      if (this.saves.peek(path) || this.queued.has(path) || this.deps.conflicts.routes(path)) continue;
      void this.queueWrite(edit);
    }
    return [...this.failedByVault.values()].some((failed) => failed.size > 0);
  }

  /** The write was refused: the note's edits go to the conflict from now on, the newest one as its local version. */
  private async startConflict(edit: Edit): Promise<void> {
    const { path } = edit.doc;
    let disk: DiskRead;
    try {
      const snapshot = await this.deps.api().readSnapshot(path);
      disk = { content: snapshot.content, modifiedAt: snapshot.modifiedAt };
    } catch (error) {
      disk = { error: errorText(error) };
    }
    const newer = this.saves.take(path);
    const local = newer ?? edit;
    this.deps.conflicts.start(local.doc, local.version, disk);
    if (newer) this.conflictCopies.schedule(path, newer, this.deps.delay());
    this.deps.hooks.conflictChanged(path);
    this.deps.hooks.changed();
  }

  private joinConflict(edit: Edit): void {
    if (this.deps.conflicts.setLocal(edit.doc, edit.version)) this.deps.hooks.conflictChanged(edit.doc.path);
  }

  /** Queues the copy of an edit made during a conflict; the copy is skipped once that conflict is resolved. */
  private queueCopy(edit: Edit): Promise<void> {
    const { path } = edit.doc;
    const conflict = this.deps.conflicts.idOf(path);
    this.queued.set(path, edit);
    return this.chain.enqueue(async () => {
      const current = this.current(edit);
      this.unqueue(edit);
      if (!current || conflict === undefined || this.deps.conflicts.idOf(current.doc.path) !== conflict) return;
      await this.storeConflictCopy(current, textOf(current));
    });
  }

  private async storeConflictCopy(edit: Edit, text: string): Promise<void> {
    try {
      await this.storeCopy(edit, text);
    } catch (error) {
      this.deps.hooks.error(errorText(error));
    }
  }

  private async storeCopy(edit: Edit, text: string): Promise<void> {
    const { path } = edit.doc;
    try {
      await this.deps.copies.store(path, text, edit.version, this.knownTime(path) ?? null);
    } finally {
      this.deps.hooks.changed();
    }
  }

  /**
   * The note's copy is due while its edits keep coming: the newest edit not
   * yet on disk is copied now, outside the chain, so no slow write holds it
   * up; the vault write still waits for the pause. A note in conflict ends
   * its copy's pause instead, in the chain, where its resolution runs.
   */
  private copyDue(path: string): void {
    if (this.deps.conflicts.routes(path)) {
      const copy = this.conflictCopies.take(path);
      if (copy) void this.queueCopy(copy);
      return;
    }
    const waiting = this.saves.peek(path) ?? this.queued.get(path);
    const edit = waiting && this.current(waiting);
    if (!edit || this.deps.copies.holds(edit.doc.path, edit.version)) return;
    if (this.changes > 0) {
      // A rename or move runs; the copy comes once it is done, under the note's new path.
      this.cadence.edited(edit.doc.path);
      return;
    }
    const stored = this.storeCopy(edit, textOf(edit))
      .catch(() => undefined)
      .finally(() => this.copying.delete(stored));
    this.copying.add(stored);
  }

  /** Resolves once every write queued so far and every copy under way have ended. */
  private async idle(): Promise<void> {
    await Promise.all([this.chain.idle(), ...this.copying]);
  }

  /** Every edit of the open vault not yet on disk, at its note's path of now; of one note when a path is given. */
  private unsavedEdits(path?: string): Edit[] {
    const edits = [...this.saves.waiting(), ...this.conflictCopies.waiting(), ...this.queued.values(), ...this.failed().values()].flatMap(
      (edit) => this.current(edit) ?? [],
    );
    return path === undefined ? edits : edits.filter((edit) => edit.doc.path === path);
  }

  /** Every edit of the open vault not yet on disk and every conflict's local version; of one note when a path is given. */
  private notOnDisk(path?: string): Edit[] {
    const conflicts = this.deps.conflicts
      .locals()
      .filter(({ doc }) => path === undefined || doc.path === path)
      .map(({ doc, version }) => ({ doc, version, mark: this.mark() }));
    return [...this.unsavedEdits(path), ...conflicts];
  }

  /** The failed versions of the open vault's notes. */
  private failed(): Map<string, Edit> {
    return ofVault(this.failedByVault, this.deps.vault());
  }

  /** The known disk times of the open vault's notes. */
  private times(): Map<string, number> {
    return ofVault(this.timesByVault, this.deps.vault());
  }

  /** The note's failed version is no longer kept; its failure text goes once no failed version shares it. */
  private forgetFailure(failed: Map<string, Edit>, path: string): void {
    const text = failed.get(path)?.error;
    if (!failed.delete(path)) return;
    this.deps.hooks.changed();
    const shared = [...this.failedByVault.values()].some((versions) => [...versions.values()].some((edit) => edit.error === text));
    if (text !== undefined && !shared) this.deps.hooks.failureGone(text);
  }

  private failedHere(path: string): Edit | undefined {
    return this.failed().get(path);
  }

  private keepFailed(edit: Edit): void {
    const known = this.failedHere(edit.doc.path);
    if (!known || known.version < edit.version) this.failed().set(edit.doc.path, edit);
    this.deps.hooks.changed();
  }

  /** A write of this version ended on disk or in a conflict: an older failed version is part of it. */
  private settled(edit: Edit): void {
    const known = this.failedHere(edit.doc.path);
    if (known && known.version <= edit.version) this.forgetFailure(this.failed(), edit.doc.path);
  }

  private unqueue(edit: Edit): void {
    if (this.queued.get(edit.doc.path) !== edit) return;
    this.queued.delete(edit.doc.path);
    this.deps.hooks.changed();
  }
}
