// Which vault is open and which note is current. Loads and note openings run
// one at a time and end on the note asked for last; a note's text is read
// from disk after its own and the current note's pending edits are written.

import type { NoteSnapshot, RecoveryBackup, VaultInfo } from "../api/types";
import { errorText } from "../api/bridge";
import type { NoteDocument } from "../model/note";
import { listedNote, placeholderNote, readInto, unlistedNote } from "./noteTexts";
import { readLastNote, readLastVault, readRecent, recordRecent, rememberLastNote, rememberLastVault } from "./recentNotes";
import type { SessionCore } from "./sessionCore";
import { missingVaultText } from "./texts";

/** The notes of a vault load, waiting for the note it opens. */
interface Listing {
  notes: NoteDocument[];
  vaultPath: string;
}

export interface NavigationHooks {
  /** Offers a recovery copy after a load; `current` turns false once a newer load has begun. */
  offer(backups: RecoveryBackup[], current: () => boolean): Promise<void>;
  /** A vault is open: the outside-change poll and the close handling start. */
  vaultOpened(): void;
}

export class Navigation {
  private seq = 0;
  private target = "";
  private listing: Listing | null = null;
  private run: Promise<void> | undefined;
  private loadTicket = 0;
  /** The titles of the last listing, by path: a note whose text no longer names its title takes its listed one again. */
  private listedTitles = new Map<string, string>();

  constructor(
    private readonly core: SessionCore,
    private readonly hooks: NavigationHooks,
  ) {}

  /** The navigation count: an action that began at this count opens a note asked for after it instead. */
  mark(): number {
    return this.seq;
  }

  /** Makes the vault the open one and loads its notes; a failed listing goes to the caller. */
  loadVault = (vault: VaultInfo, preferredPath?: string): Promise<void> => this.load(vault, preferredPath, this.seq);

  /**
   * The back end opened no remembered vault at start-up. When this window had
   * one open before, its folder is gone or cannot be opened: the error field
   * says so, and the workspace stays without a vault until the user picks one.
   */
  noVaultRestored = (): void => {
    const last = readLastVault(this.core.storage());
    if (last && !this.core.state().vault) this.core.showError(missingVaultText(last));
  };

  /** Lets the user pick a folder and opens it as the vault. */
  chooseVault = async (): Promise<void> => {
    try {
      await this.core.pipeline.flushAll();
      const vault = await this.core.deps.api.choose();
      if (!vault) return;
      await this.loadVault(vault);
    } catch (error) {
      this.core.showError(errorText(error));
    }
  };

  /** Loads the open vault again, after writing what is pending. */
  reloadVault = async (preferredPath?: string): Promise<void> => {
    const { core } = this;
    const vault = core.state().vault;
    if (!vault) return;
    const since = this.seq;
    // Handed straight to a click handler, the argument is an event, not a path.
    const path = typeof preferredPath === "string" ? preferredPath : this.targetPath();
    try {
      await core.pipeline.flushAll();
      await this.load(vault, path, since);
    } catch (error) {
      core.showError(errorText(error));
    }
  };

  /** Makes a note current with its text from disk; when several are asked for in turn, the last one wins. */
  openNote = (path: string): Promise<void> => this.navigate(path, null);

  /** The note being opened, else the current note: the one a reload keeps. */
  targetPath = (): string => (this.run ? this.target : (this.core.current()?.path ?? ""));

  /** Without a vault: a note made in memory goes first in the list and becomes the current note. */
  addLocalNote = (note: NoteDocument): void => {
    const { core } = this;
    if (core.state().vault) return;
    core.editable.markRead(note.path);
    core.update({ notes: [note, ...core.state().notes], activePath: note.path });
  };

  /** Opening a note of the open vault the way a click does, decided now and run later; failures show in the error field. */
  opener(): (path: string) => Promise<void> {
    const vault = this.core.state().vault;
    const since = this.seq;
    return async (path) => {
      if (!vault) return;
      try {
        await this.load(vault, path, since);
      } catch (error) {
        this.core.showError(errorText(error));
      }
    };
  }

  /**
   * The load of one vault. `since` is the navigation count when the action
   * that led here began: a note asked for after it is opened instead.
   */
  async load(vault: VaultInfo, preferredPath: string | undefined, since: number): Promise<void> {
    const { core } = this;
    const ticket = ++this.loadTicket;
    // The notes shown belong elsewhere: none of them takes edits for this vault.
    core.editable.loading(vault.path);
    core.clearError();
    core.update({ externalChange: false, vault, loading: true });
    rememberLastVault(core.storage(), vault.path);
    this.hooks.vaultOpened();
    const { api } = core.deps;
    const listing = Promise.all([api.list(), api.listEntries(), api.listBackups()]);
    // A newer load shows its own progress until its listing is in.
    const settled = () => {
      if (ticket === this.loadTicket) core.update({ loading: false });
    };
    listing.then(settled, settled);
    const [summaries, entries, backups] = await listing;
    if (ticket !== this.loadTicket) return;
    core.acceptEntries(entries);
    core.copies.listed(backups);
    this.listedTitles = new Map(summaries.map((summary) => [summary.path, summary.title]));
    const notes = summaries.map((summary) => listedNote(summary, core.settings().dailyDirectory));
    const known = new Set(notes.map((note) => note.path));
    core.update({ recentPaths: readRecent(core.storage(), vault.path).filter((path) => known.has(path)) });

    if (notes.length === 0) {
      const placeholder = placeholderNote(core.settings().noteDirectory, core.now());
      this.showListing({ notes: [placeholder], vaultPath: vault.path }, placeholder.path, true);
    } else {
      let target = since !== this.seq ? this.target : preferredPath || readLastNote(core.storage(), vault.path);
      if (!target || !known.has(target)) target = notes[0]!.path;
      await this.navigate(target, { notes, vaultPath: vault.path });
    }
    if (ticket === this.loadTicket) await this.hooks.offer(backups, () => ticket === this.loadTicket);
  }

  /** Shows a load's notes with one of them current; only that one's text is known, when it was read. */
  private showListing(listing: Listing, activePath: string, read: boolean): void {
    const { core } = this;
    core.editable.shown(listing.vaultPath, read ? activePath : null);
    this.listing = null;
    const saveState = core.state().saveState === "unstored" ? "saved" : core.state().saveState;
    core.update({ notes: listing.notes, activePath, saveState });
  }

  private navigate(path: string, listing: Listing | null): Promise<void> {
    this.seq++;
    this.target = path;
    if (listing) this.listing = listing;
    this.run ??= this.runNavigation();
    return this.run;
  }

  private async runNavigation(): Promise<void> {
    try {
      for (;;) {
        const seq = this.seq;
        await this.openOnce(this.target, () => seq !== this.seq);
        if (seq === this.seq) return;
      }
    } finally {
      this.run = undefined;
    }
  }

  /** One open: flush, read, show; `stale` tells that a newer navigation has come. */
  private async openOnce(path: string, stale: () => boolean): Promise<void> {
    const { core } = this;
    core.clearError();
    const current = core.current();
    // The current note is flushed even when it is the one being opened again, and
    // the opened note's own waiting edit too: the text read below replaces them.
    await core.pipeline.flush(current && current.path !== path ? [current.path, path] : [path]);
    if (stale()) return;
    const version = core.pipeline.version(path);
    let snapshot: NoteSnapshot;
    try {
      snapshot = await core.deps.api.readSnapshot(path);
    } catch (error) {
      if (stale()) return;
      const listing = this.listing;
      // Nothing of the other vault stays on show; this one shows its note unread, taking no edits.
      if (listing && !core.editable.showsVault(listing.vaultPath)) this.showListing(listing, path, false);
      core.showError(errorText(error));
      return;
    }
    if (stale()) return;
    this.showOpened(path, snapshot, core.pipeline.version(path) !== version);
  }

  private showOpened(path: string, snapshot: NoteSnapshot, editedMeanwhile: boolean): void {
    const { core } = this;
    const listing = this.listing;
    const base = listing?.notes ?? core.state().notes;
    const listed = base.find((note) => note.path === path);
    // An edit that came in while the text was read stays: its write is checked against the time it builds on.
    let record = editedMeanwhile
      ? (core.pipeline.waiting(path) ?? core.state().notes.find((note) => note.path === path))
      : undefined;
    // So does a version whose write failed: the disk does not have it, and it shows until a write takes it there.
    const unsaved = record ? undefined : core.pipeline.unsaved(path);
    if (unsaved) {
      record = { ...unsaved, path };
      core.update({ failedSave: record, failedSaveCopied: core.pipeline.unsavedCopied(path), saveState: "error" });
    }
    if (!record) {
      const note = listed ?? unlistedNote(path, core.settings().dailyDirectory, core.now());
      record = readInto(note, snapshot.content, this.listedTitles.get(path) ?? note.title);
      core.pipeline.times.set(path, snapshot.modifiedAt);
      core.conflicts.release(path);
    }
    const notes = listed ? base.map((note) => (note.path === path ? record : note)) : [record, ...base];
    if (listing) {
      this.showListing({ ...listing, notes }, path, true);
    } else {
      core.editable.markRead(path);
      core.update({ notes, activePath: path });
    }
    const vault = core.state().vault;
    if (vault) {
      rememberLastNote(core.storage(), vault.path, path);
      core.update({ recentPaths: recordRecent(core.storage(), vault.path, path) });
    }
    this.offerUnshown(path, snapshot.content);
  }

  /**
   * A note opened with a copy the user has not seen offers it there and then;
   * a copy whose text is the disk text goes without a word.
   */
  private offerUnshown(path: string, diskText: string): void {
    const { core } = this;
    const copy = core.copies.unshown(path);
    if (!copy) return;
    if (copy.content === diskText) void core.copies.clear(path, 0, diskText).catch(() => undefined);
    else if (core.state().offeredRecovery !== copy) core.update({ offeredRecovery: copy });
  }
}
