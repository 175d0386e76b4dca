// Failed writes tried again by themselves: a version that lives only in this
// window must not wait for a click to reach the disk once there is room.
// The pause doubles with each failed try, so a disk that stays full is not
// hammered; a write that succeeds says there is room, and brings the next
// try forward.

/** The pause before the first try again; each failed try doubles it, up to the longest. */
export const RETRY_FIRST_MS = 2000;
export const RETRY_LONGEST_MS = 60_000;

export class SaveRetries {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private pause = RETRY_FIRST_MS;

  /**
   * `retry` writes every failed version of the open vault again and answers
   * whether any failed version is left, in any vault: one of another vault
   * is tried once its vault is open again.
   */
  constructor(private readonly retry: () => boolean) {}

  /** A write failed: the next try comes after the pause, and the pause after it is longer. */
  failed(): void {
    if (this.timer !== undefined) return;
    const pause = this.pause;
    this.pause = Math.min(pause * 2, RETRY_LONGEST_MS);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.now();
    }, pause);
  }

  /** Tries the failed versions at once (a write just succeeded, or the window is closing), and again after the pause while any is left. */
  now(): void {
    this.cancel();
    if (this.retry()) this.failed();
    else this.pause = RETRY_FIRST_MS;
  }

  private cancel(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }
}
