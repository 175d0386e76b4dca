// Looks for changes made outside the application: every few seconds the
// vault is listed and compared with the last listing the page accepted. The
// poll never reloads anything itself.

import type { VaultEntry } from "../api/types";

export const POLL_INTERVAL_MS = 3000;

/**
 * Whether two listings show the same entries, in the same order, with the
 * same kinds and times. It compares entry by entry rather than through one
 * string of the whole listing, so an unchanged listing of a large vault costs
 * one pass and no allocation.
 */
export function sameListing(a: readonly VaultEntry[], b: readonly VaultEntry[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i]!;
    const y = b[i]!;
    if (x.path !== y.path || x.updatedAt !== y.updatedAt || x.isDirectory !== y.isDirectory) return false;
  }
  return true;
}

export interface PollDeps {
  listEntries: () => Promise<VaultEntry[]>;
  /**
   * False while the page's own writes or renames are under way, or a vault
   * is loading: such a listing would show the page's change, or another
   * vault than the one accepted last.
   */
  quiet: () => boolean;
  changed: () => void;
}

export class OutsideChangePoll {
  private listing: readonly VaultEntry[] = [];
  private accepted = 0;
  private running = false;
  private timer: ReturnType<typeof setInterval> | undefined;

  constructor(private readonly deps: PollDeps) {}

  /** A listing the page takes as its own: later polls compare with it. */
  accept(entries: readonly VaultEntry[]): void {
    this.listing = entries;
    this.accepted++;
  }

  start(): void {
    if (this.timer === undefined) this.timer = setInterval(() => void this.tick(), POLL_INTERVAL_MS);
  }

  stop(): void {
    if (this.timer !== undefined) clearInterval(this.timer);
    this.timer = undefined;
  }

  private async tick(): Promise<void> {
    if (this.running || !this.deps.quiet()) return;
    this.running = true;
    const accepted = this.accepted;
    try {
      const entries = await this.deps.listEntries();
      // The page's own write may have landed meanwhile; only a quiet listing is compared.
      if (accepted !== this.accepted || !this.deps.quiet()) return;
      // Until a listing with entries is accepted there is nothing to compare with.
      if (this.listing.length > 0 && !sameListing(entries, this.listing)) this.deps.changed();
    } catch {
      // A failed listing says nothing about outside changes.
    } finally {
      this.running = false;
    }
  }
}
