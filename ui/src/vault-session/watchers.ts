// While a vault is open: the outside-change poll, and the window's close
// button, which writes every pending edit before the window goes, and asks
// before it lets go of an edit that is neither on disk nor in a copy.

import type { CloseEvent } from "./sessionDeps";
import type { SessionHost } from "./sessionHost";
import { closeUnkeptConfirm } from "./texts";

/** What the poll and the close handling touch of the session. */
export type WatcherHost = Pick<SessionHost, "confirm" | "subscribeClose" | "drainKeys" | "state" | "pipeline" | "poll">;

/** Closing waits this long for pending writes; what is left stays in the recovery copies. */
export const CLOSE_WAIT_MS = 5000;

export class SessionWatchers {
  private started = false;
  private closeSubscription: Promise<(() => Promise<void>) | undefined> | undefined;

  constructor(
    private readonly host: WatcherHost,
    /** Commits a title still being typed; answers the rename still to run. */
    private readonly commitTitleDraft: () => (() => Promise<void>) | undefined,
  ) {}

  /** Starts the outside-change poll and the close handling once a vault is open. */
  start = (): void => {
    this.started = true;
    if (this.host.state().vault) this.vaultOpened();
  };

  /** Stops the poll and the close handling; pending saves keep running. */
  stop = (): void => {
    this.started = false;
    this.host.poll.stop();
    const subscription = this.closeSubscription;
    this.closeSubscription = undefined;
    void subscription?.then((unlisten) => unlisten?.()).catch(() => undefined);
  };

  vaultOpened(): void {
    if (!this.started) return;
    this.host.poll.start();
    if (this.closeSubscription === undefined) {
      this.closeSubscription = this.host.subscribeClose((event) => this.closeRequested(event)).catch(() => undefined);
    }
  }

  /**
   * Before the window goes: a title still being typed is committed, every
   * edit not yet on disk gets its recovery copy, failed versions are written
   * again, and then the writes are awaited, never for long.
   */
  flushBeforeClose = async (): Promise<void> => {
    const { pipeline } = this.host;
    const renameAfterTitle = this.commitTitleDraft();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<void>((resolve) => {
      timer = setTimeout(resolve, CLOSE_WAIT_MS);
    });
    const work = async () => {
      await pipeline.copyUnsaved();
      await renameAfterTitle?.();
      pipeline.retryNow();
      await pipeline.flushAll();
    };
    try {
      await Promise.race([work(), limit]);
    } finally {
      clearTimeout(timer);
    }
  };

  /**
   * The close button: everything is written or copied as far as it goes;
   * when an edit is left that is neither on disk nor in a copy, the user
   * chooses between staying, which keeps the window and its text, and
   * closing all the same.
   */
  private async closeRequested(event: CloseEvent): Promise<void> {
    await this.flushBeforeClose();
    if (this.host.pipeline.unkept().length > 0) {
      // Keys typed while that ran reach the note before anything is asked, so
      // none lands in the question, and they are written or copied as well.
      await this.host.drainKeys().catch(() => undefined);
      await this.flushBeforeClose();
    }
    const unkept = this.host.pipeline.unkept();
    if (unkept.length > 0 && !(await this.host.confirm(closeUnkeptConfirm(unkept)))) event.preventDefault();
  }
}
