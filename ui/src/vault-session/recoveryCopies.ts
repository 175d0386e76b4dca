// Recovery copies of edits that have not reached their note. Each copy is
// stored for one version of a note's text; an older version never replaces
// a newer one's copy, and a save clears only the copy of its own version or
// an older one. Beside each copy the page keeps the disk time the text was
// based on, so a restore can tell whether the note changed since.

import type { SessionApi } from "./sessionApi";

export const RECOVERY_BASE_KEY = "larkpen-recovery-base:";

export type PageStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

type Bases = Record<string, number>;

export class RecoveryCopies {
  /** The version whose copy this page stored last, per note. */
  private readonly stored = new Map<string, number>();

  constructor(
    private readonly api: () => Pick<SessionApi, "saveBackup" | "clearBackup">,
    private readonly storage: () => PageStorage | undefined,
    private readonly vaultPath: () => string | undefined,
  ) {}

  /** Stores the copy unless a newer version of the note is already kept; `base` is the disk time the text builds on. */
  async store(path: string, text: string, version: number, base: number | null): Promise<void> {
    if ((this.stored.get(path) ?? -1) > version) return;
    this.stored.set(path, version);
    this.writeBase(path, base);
    await this.api().saveBackup(path, text);
  }

  /** Removes the note's copy; with a version, only when no newer version's copy was stored since. */
  async clear(path: string, version?: number): Promise<void> {
    if (version !== undefined && (this.stored.get(path) ?? -1) > version) return;
    await this.api().clearBackup(path);
    if (version === undefined || this.stored.get(path) === version) this.stored.delete(path);
    this.writeBase(path, null);
  }

  /** The disk time the note's copy was based on, when this page stored it and remembers it. */
  base(path: string): number | undefined {
    const base = this.readBases()[path];
    return typeof base === "number" ? base : undefined;
  }

  private key(): string | undefined {
    const vault = this.vaultPath();
    return vault === undefined ? undefined : RECOVERY_BASE_KEY + vault;
  }

  private readBases(): Bases {
    const key = this.key();
    try {
      const raw = key === undefined ? null : this.storage()?.getItem(key);
      const parsed: unknown = raw ? JSON.parse(raw) : {};
      return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Bases) : {};
    } catch {
      return {};
    }
  }

  private writeBase(path: string, base: number | null): void {
    const key = this.key();
    if (key === undefined) return;
    const bases = this.readBases();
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
