// Which vault is open and which note is current. Loads and note openings run
// one at a time and end on the note asked for last; a note's text is read
// from disk after its own and the current note's pending edits are written.

import type { NoteSnapshot, RecoveryBackup, VaultInfo } from "../api/types";
import { errorText } from "../api/bridge";
import type { NoteDocument } from "../model/note";
import { listedNote, placeholderNote, readInto, unlistedNote } from "./noteTexts";
import { readLastNote, readLastVault, readRecent, recordRecent, rememberLastNote, rememberLastVault } from "./recentNotes";
import type { SessionHost } from "./sessionHost";
import { withOffer } from "./sessionState";
import { missingVaultText } from "./texts";

/** The notes of a vault load, waiting for the note it opens. */
interface Listing {
  notes: NoteDocument[];
  vaultPath: string;
}

/** What loads and note openings touch of the session. */
export type NavigationHost = Pick<
  SessionHost,
  | "api" | "settings" | "now" | "storage" | "showError" | "clearError"
  | "state" | "update" | "current"
  | "pipeline" | "copies" | "conflicts" | "editable" | "acceptEntries"
>;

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
    private readonly host: NavigationHost,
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
    const last = readLastVault(this.host.storage());
    if (last && !this.host.state().vault) this.host.showError(missingVaultText(last));
  };

  /** Lets the user pick a folder and opens it as the vault. */
  chooseVault = async (): Promise<void> => {
    try {
      await this.host.pipeline.flushAll();
      const vault = await this.host.api().choose();
      if (!vault) return;
      await this.loadVault(vault);
    } catch (error) {
      this.host.showError(errorText(error));
    }
  };

  /** Loads the open vault again, after writing what is pending. */
  reloadVault = async (preferredPath?: string): Promise<void> => {
    const { host } = this;
    const vault = host.state().vault;
    if (!vault) return;
    const since = this.seq;
    // Handed straight to a click handler, the argument is an event, not a path.
    const path = typeof preferredPath === "string" ? preferredPath : this.targetPath();
    try {
      await host.pipeline.flushAll();
      await this.load(vault, path, since);
    } catch (error) {
      host.showError(errorText(error));
    }
  };

  /** Makes a note current with its text from disk; when several are asked for in turn, the last one wins. */
  openNote = (path: string): Promise<void> => this.navigate(path, null);

  /** The note being opened, else the current note: the one a reload keeps. */
  targetPath = (): string => (this.run ? this.target : (this.host.current()?.path ?? ""));

  /** Without a vault: a note made in memory goes first in the list and becomes the current note. */
  addLocalNote = (note: NoteDocument): void => {
    const { host } = this;
    if (host.state().vault) return;
    host.editable.markRead(note.path);
    host.update({ notes: [note, ...host.state().notes], activePath: note.path });
  };

  /** Opening a note of the open vault the way a click does, decided now and run later; failures show in the error field. */
  opener(): (path: string) => Promise<void> {
    const vault = this.host.state().vault;
    const since = this.seq;
    return async (path) => {
      if (!vault) return;
      try {
        await this.load(vault, path, since);
      } catch (error) {
        this.host.showError(errorText(error));
      }
    };
  }

  /**
   * The load of one vault. `since` is the navigation count when the action
   * that led here began: a note asked for after it is opened instead.
   */
  async load(vault: VaultInfo, preferredPath: string | undefined, since: number): Promise<void> {
    const { host } = this;
    const ticket = ++this.loadTicket;
    // The notes shown belong elsewhere: none of them takes edits for this vault.
    host.editable.loading(vault.path);
    host.clearError();
    host.update({ externalChange: false, vault, loading: true });
    rememberLastVault(host.storage(), vault.path);
    this.hooks.vaultOpened();
    const api = host.api();
    const listing = Promise.all([api.list(), api.listEntries(), api.listBackups()]);
    // A newer load shows its own progress until its listing is in.
    const settled = () => {
      if (ticket === this.loadTicket) host.update({ loading: false });
    };
    listing.then(settled, settled);
    const [summaries, entries, backups] = await listing;
    if (ticket !== this.loadTicket) return;
    host.acceptEntries(entries);
    host.copies.listed(backups);
    this.listedTitles = new Map(summaries.map((summary) => [summary.path, summary.title]));
    const notes = summaries.map((summary) => listedNote(summary, host.settings().dailyDirectory));
    const known = new Set(notes.map((note) => note.path));
    host.update({ recentPaths: readRecent(host.storage(), vault.path).filter((path) => known.has(path)) });

    if (notes.length === 0) {
      const placeholder = placeholderNote(host.settings().noteDirectory, host.now());
      this.showListing({ notes: [placeholder], vaultPath: vault.path }, placeholder.path, true);
    } else {
      let target = since !== this.seq ? this.target : preferredPath || readLastNote(host.storage(), vault.path);
      if (!target || !known.has(target)) target = notes[0]!.path;
      await this.navigate(target, { notes, vaultPath: vault.path });
    }
    if (ticket === this.loadTicket) await this.hooks.offer(backups, () => ticket === this.loadTicket);
  }

  /** Shows a load's notes with one of them current; only that one's text is known, when it was read. */
  private showListing(listing: Listing, activePath: string, read: boolean): void {
    const { host } = this;
    host.editable.shown(listing.vaultPath, read ? activePath : null);
    this.listing = null;
    host.update({ notes: listing.notes, activePath });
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
    const { host } = this;
    host.clearError();
    const current = host.current();
    // The current note is flushed even when it is the one being opened again, and
    // the opened note's own waiting edit too: the text read below replaces them.
    await host.pipeline.flush(current && current.path !== path ? [current.path, path] : [path]);
    if (stale()) return;
    const version = host.pipeline.version(path);
    let snapshot: NoteSnapshot;
    try {
      snapshot = await host.api().readSnapshot(path);
    } catch (error) {
      if (stale()) return;
      const listing = this.listing;
      // Nothing of the other vault stays on show; this one shows its note unread, taking no edits.
      if (listing && !host.editable.showsVault(listing.vaultPath)) this.showListing(listing, path, false);
      host.showError(errorText(error));
      return;
    }
    if (stale()) return;
    this.showOpened(path, snapshot, host.pipeline.version(path) !== version);
  }

  private showOpened(path: string, snapshot: NoteSnapshot, editedMeanwhile: boolean): void {
    const { host } = this;
    const listing = this.listing;
    const base = listing?.notes ?? host.state().notes;
    const listed = base.find((note) => note.path === path);
    // An edit that came in while the text was read stays: its write is checked against the time it builds on.
    let record = editedMeanwhile
      ? (host.pipeline.waiting(path) ?? host.state().notes.find((note) => note.path === path))
      : undefined;
    // So does a version whose write failed: the disk does not have it, and it shows until a write takes it there.
    const unsaved = record ? undefined : host.pipeline.unsaved(path);
    if (unsaved) record = { ...unsaved, path };
    if (!record) {
      const note = listed ?? unlistedNote(path, host.settings().dailyDirectory, host.now());
      record = readInto(note, snapshot.content, this.listedTitles.get(path) ?? note.title);
      host.pipeline.sawDisk(path, snapshot.modifiedAt);
      host.conflicts.release(path);
    }
    const notes = listed ? base.map((note) => (note.path === path ? record : note)) : [record, ...base];
    if (listing) {
      this.showListing({ ...listing, notes }, path, true);
    } else {
      host.editable.markRead(path);
      host.update({ notes, activePath: path });
    }
    const vault = host.state().vault;
    if (vault) {
      rememberLastNote(host.storage(), vault.path, path);
      host.update({ recentPaths: recordRecent(host.storage(), vault.path, path) });
    }
    this.offerUnshown(path, snapshot.content);
  }

  /**
   * A note opened with a copy the user has not seen offers it there and then;
   * a copy whose text is the disk text goes without a word.
   */
  private offerUnshown(path: string, diskText: string): void {
    const { host } = this;
    const copy = host.copies.unshown(path);
    if (!copy) return;
    if (!copy.tooLarge && copy.content === diskText) void host.copies.clear(path, 0, diskText).catch(() => undefined);
    else host.update({ offeredRecoveries: withOffer(host.state().offeredRecoveries, { ...copy, diskContent: diskText }) });
  }
}
