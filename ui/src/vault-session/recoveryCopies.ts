// Recovery copies of edits that have not reached their note. Each copy is
// stored for one version of a note's text; an older version never replaces
// a newer one's copy, and a save clears only the copy of its own version or
// an older one. Beside each copy the page keeps the disk time the text was
// based on, so a restore can tell whether the note changed since.
//
// A listed copy that this page did not store holds a text the user has not
// seen: nothing stores over it or clears it until the user restores or
// discards it, or the note's disk text is that text. A copy follows its
// note when the page moves it (the back end moves its file), and goes when
// the user deletes the note, unless the user has not seen its text.

import type { RecoveryBackup } from "../api/types";
import { movedPath } from "./noteTexts";
import type { SessionApi } from "./sessionApi";

export const RECOVERY_BASE_KEY = "larkpen-recovery-base:";

export type PageStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

type Bases = Record<string, number>;

/** What this page knows of one vault's copies. */
class VaultCopies {
  /** The version whose copy was asked for last, per note. */
  readonly asked = new Map<string, number>();
  /** The copy this page stored and that is on disk: its version and text. */
  readonly held = new Map<string, { version: number; text: string }>();
  /** Listed copies this page did not store, whose text the user has not seen. */
  unshown = new Map<string, RecoveryBackup>();
  /** Notes whose copy this page stored or removed in this run: what is listed for them is its own. */
  readonly touched = new Set<string>();

  /** Every note path this page knows a copy of. */
  paths(): string[] {
    return [...new Set([...this.held.keys(), ...this.unshown.keys(), ...this.asked.keys()])];
  }
}

export class RecoveryCopies {
  private readonly vaults = new Map<string, VaultCopies>();

  constructor(
    private readonly api: () => Pick<SessionApi, "saveBackup" | "clearBackup">,
    private readonly storage: () => PageStorage | undefined,
    private readonly vaultPath: () => string | undefined,
  ) {}

  /**
   * Stores the copy unless a newer version of the note is already asked for,
   * or the copy on disk holds another text the user has not seen; `base` is
   * the disk time the text builds on. Fails when the back end does.
   */
  async store(path: string, text: string, version: number, base: number | null): Promise<void> {
    const copies = this.copies();
    const unshown = copies.unshown.get(path);
    if ((unshown && unshown.content !== text) || (copies.asked.get(path) ?? -1) > version) return;
    copies.asked.set(path, version);
    const key = this.key();
    await this.api().saveBackup(path, text);
    copies.unshown.delete(path);
    copies.touched.add(path);
    const held = copies.held.get(path);
    if (!held || held.version <= version) {
      copies.held.set(path, { version, text });
      this.writeBase(key, path, base);
    }
  }

  /**
   * Removes the note's copy once its text is on disk: with a version, only
   * when no newer version's copy was asked for since. A copy the user has not
   * seen stays unless `diskText`, the note's text on disk now, is its text.
   */
  async clear(path: string, version?: number, diskText?: string): Promise<void> {
    const copies = this.copies();
    if (version !== undefined && (copies.asked.get(path) ?? -1) > version) return;
    const unshown = copies.unshown.get(path);
    if (unshown && unshown.content !== diskText) return;
    await this.remove(copies, path, version);
  }

  /** The user discarded the note's copy, or deleted the note: it goes whatever it holds. */
  discard(path: string): Promise<void> {
    return this.remove(this.copies(), path);
  }

  /** Whether a copy of this version of the note, or of a newer one, is on disk; in the open vault unless another is named. */
  holds(path: string, version: number, vault = this.vaultPath()): boolean {
    return (this.copies(vault).held.get(path)?.version ?? -1) >= version;
  }

  /** The disk time the note's copy was based on, when this page stored it and remembers it. */
  base(path: string): number | undefined {
    const base = this.readBases(this.key())[path];
    return typeof base === "number" ? base : undefined;
  }

  /** A vault load's listing: the copies this page did not store are texts the user has not seen. */
  listed(backups: readonly RecoveryBackup[]): void {
    const copies = this.copies();
    copies.unshown = new Map(backups.filter((copy) => !copies.touched.has(copy.path)).map((copy) => [copy.path, copy]));
  }

  /** The note's listed copy that the user has not seen, if any. */
  unshown(path: string): RecoveryBackup | undefined {
    return this.copies().unshown.get(path);
  }

  /** The user restored the copy into the note as its version `version`: its text is the page's own from now on. */
  restored(copy: RecoveryBackup, version: number): void {
    const copies = this.copies();
    copies.unshown.delete(copy.path);
    copies.touched.add(copy.path);
    // A copy this page stored itself is known better than by the listing.
    if (!copies.held.has(copy.path)) copies.held.set(copy.path, { version, text: copy.content });
  }

  /**
   * The page moved a note or folder: the back end moved the copies at or
   * below `from` with it, whatever room its disk has, so what is known of
   * them follows to their new paths.
   */
  move(from: string, to: string): void {
    const copies = this.copies();
    const key = this.key();
    for (const path of copies.paths()) {
      const target = movedPath(path, from, to);
      if (target === undefined) continue;
      const unshown = copies.unshown.get(path);
      const touched = copies.touched.has(path);
      this.rekey(copies, key, path, target);
      if (unshown) copies.unshown.set(target, { ...unshown, path: target });
      if (touched) copies.touched.add(target);
    }
  }

  /**
   * The user deleted a note or folder: the copies at or below it go with it,
   * but for one whose text the user has not seen, which stays to be offered.
   */
  async removed(path: string): Promise<void> {
    const copies = this.copies();
    for (const known of copies.paths()) {
      if (copies.unshown.has(known) || movedPath(known, path, path) === undefined) continue;
      await this.remove(copies, known).catch(() => undefined);
    }
  }

  private async remove(copies: VaultCopies, path: string, version?: number): Promise<void> {
    const key = this.key();
    // Its text is on disk, or the user let it go: an edit meanwhile may store over it.
    copies.unshown.delete(path);
    await this.api().clearBackup(path);
    copies.touched.add(path);
    if (version === undefined || copies.asked.get(path) === version) copies.asked.delete(path);
    const held = copies.held.get(path);
    if (held && (version === undefined || held.version <= version)) copies.held.delete(path);
    this.writeBase(key, path, null);
  }

  /** Re-keys what is known of the copy at `from` to `to`, its disk time included. */
  private rekey(copies: VaultCopies, key: string | undefined, from: string, to: string): void {
    for (const map of [copies.asked, copies.held] as Map<string, unknown>[]) {
      if (!map.has(from)) continue;
      map.set(to, map.get(from));
      map.delete(from);
    }
    copies.unshown.delete(from);
    const base = this.readBases(key)[from];
    this.writeBase(key, from, null);
    if (typeof base === "number") this.writeBase(key, to, base);
  }

  private copies(vault = this.vaultPath()): VaultCopies {
    const key = vault ?? "";
    let copies = this.vaults.get(key);
    if (!copies) {
      copies = new VaultCopies();
      this.vaults.set(key, copies);
    }
    return copies;
  }

  private key(): string | undefined {
    const vault = this.vaultPath();
    return vault === undefined ? undefined : RECOVERY_BASE_KEY + vault;
  }

  private readBases(key: string | undefined): Bases {
    try {
      const raw = key === undefined ? null : this.storage()?.getItem(key);
      const parsed: unknown = raw ? JSON.parse(raw) : {};
      return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Bases) : {};
    } catch {
      return {};
    }
  }

  private writeBase(key: string | undefined, path: string, base: number | null): void {
    if (key === undefined) return;
    const bases = this.readBases(key);
    if (base === null) delete bases[path];
    else bases[path] = base;
    try {
      const storage = this.storage();
      if (Object.keys(bases).length === 0) storage?.removeItem(key);
      else storage?.setItem(key, JSON.stringify(bases));
    } catch {
      // Without the base a restore compares with the disk text instead.
    }
  }
}
