// Looks for changes made outside the application: every few seconds the
// vault is listed and compared with the last listing the page accepted. The
// poll never reloads anything itself.

import type { VaultEntry } from "../api/types";

export const POLL_INTERVAL_MS = 3000;

/** One listing in one string, so a changed folder shows as a changed text. */
export function entrySignature(entries: readonly VaultEntry[]): string {
  return entries.map((entry) => `${entry.path}:${entry.updatedAt}`).join("|");
}

export interface PollDeps {
  listEntries: () => Promise<VaultEntry[]>;
  /** False while the page's own writes or renames are under way: their listing would show the page's change. */
  quiet: () => boolean;
  changed: () => void;
}

export class OutsideChangePoll {
  private signature = "";
  private accepted = 0;
  private running = false;
  private timer: ReturnType<typeof setInterval> | undefined;

  constructor(private readonly deps: PollDeps) {}

  /** A listing the page takes as its own: later polls compare with it. */
  accept(entries: readonly VaultEntry[]): void {
    this.signature = entrySignature(entries);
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
      if (this.signature !== "" && entrySignature(entries) !== this.signature) this.deps.changed();
    } catch {
      // A failed listing says nothing about outside changes.
    } finally {
      this.running = false;
    }
  }
}
