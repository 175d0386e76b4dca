// One Google sign-in run at a time: start the attempt (the back end opens the
// browser), poll it until it completes, fails or runs out of time. Every step
// after an await checks the run number, so a cancel or a newer run makes the
// old run's late answers harmless.

import type { AccountSnapshot, GoogleLoginPoll, GoogleLoginStart } from "../api/types";
import { failureText } from "./failure";

export interface GoogleLoginApi {
  startGoogleLogin(): Promise<GoogleLoginStart>;
  pollGoogleLogin(attemptId: string, pollSecret: string): Promise<GoogleLoginPoll>;
  cancelGoogleLogin(attemptId: string): Promise<unknown>;
}

export interface GoogleLoginTexts {
  denied: string;
  timeout: string;
  registrationDisabled: string;
  failed: string;
}

export interface GoogleLoginHooks {
  onBusy(busy: boolean): void;
  onStarted(): void;
  onError(text: string): void;
  onAuthenticated(account: AccountSnapshot): void;
}

/** A run that the service reported as failed: it ends at once and is never counted as transient. */
export class GoogleLoginFailure extends Error {}

/** Tells the service to drop the attempt; a failure is ignored (the attempt then expires on its own). */
export async function cancelGoogleLoginQuietly(api: GoogleLoginApi, attemptId: string): Promise<void> {
  try {
    await api.cancelGoogleLogin(attemptId);
  } catch {
    // Nothing to do: the back end's attempt expires by itself.
  }
}

export function googleFailureText(code: string | undefined, texts: GoogleLoginTexts): string {
  switch (code) {
    case "access_denied":
      return texts.denied;
    case "expired":
      return texts.timeout;
    case "registration_disabled":
      return texts.registrationDisabled;
    default:
      return texts.failed;
  }
}

const TOLERATED_TRANSIENT_FAILURES = 3;

export class GoogleLoginRunner {
  private run = 0;
  private running = false;
  private attempt: string | null = null;
  private endWait: (() => void) | null = null;

  constructor(
    private readonly api: GoogleLoginApi,
    private readonly texts: () => GoogleLoginTexts,
    private readonly hooks: () => GoogleLoginHooks,
    private readonly now: () => number = () => Date.now(),
  ) {}

  get isRunning(): boolean {
    return this.running;
  }

  /** Starts a run unless one is running; resolves when the run has ended. */
  async start(): Promise<void> {
    if (this.running) return;
    this.running = true;
    const mine = ++this.run;
    const own = () => this.run === mine;
    this.hooks().onBusy(true);
    this.hooks().onStarted();
    try {
      const start = await this.api.startGoogleLogin();
      if (!own()) {
        // Cancelled while starting: drop the attempt without touching a newer run's state.
        void cancelGoogleLoginQuietly(this.api, start.attemptId);
        return;
      }
      this.attempt = start.attemptId;
      const deadline = start.expiresAt * 1000;
      let transient = 0;
      while (own() && this.now() < deadline) {
        await this.wait(Math.min(start.pollIntervalMs, Math.max(0, deadline - this.now())));
        if (!own()) return;
        if (this.now() >= deadline) break;
        let poll: GoogleLoginPoll;
        try {
          poll = await this.api.pollGoogleLogin(start.attemptId, start.pollSecret);
        } catch (error) {
          if (!own()) return;
          transient += 1;
          if (transient > TOLERATED_TRANSIENT_FAILURES) throw error;
          continue;
        }
        if (!own()) return;
        transient = 0;
        if (poll.status === "failed") throw new GoogleLoginFailure(googleFailureText(poll.code, this.texts()));
        if (poll.status === "complete" && poll.account) {
          this.run += 1;
          this.attempt = null;
          this.running = false;
          this.hooks().onAuthenticated(poll.account);
          return;
        }
      }
      if (own()) throw new GoogleLoginFailure(this.texts().timeout);
    } catch (error) {
      if (!own()) return;
      const attempt = this.attempt;
      this.attempt = null;
      if (attempt) await cancelGoogleLoginQuietly(this.api, attempt);
      if (!own()) return;
      this.hooks().onError(failureText(error) || this.texts().failed);
    } finally {
      if (own()) {
        this.endWait?.();
        this.attempt = null;
        this.running = false;
        this.hooks().onBusy(false);
      }
    }
  }

  /** The user's cancel: no text is shown, the attempt is dropped at the service. */
  cancel(): void {
    this.abandon();
    this.hooks().onBusy(false);
  }

  /** The screen went away: the run stops and its attempt is dropped. */
  dispose(): void {
    this.abandon();
  }

  private abandon(): void {
    this.run += 1;
    this.running = false;
    this.endWait?.();
    const attempt = this.attempt;
    this.attempt = null;
    if (attempt) void cancelGoogleLoginQuietly(this.api, attempt);
  }

  private wait(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const timer = setTimeout(done, ms);
      const self = this;
      function done() {
        clearTimeout(timer);
        if (self.endWait === done) self.endWait = null;
        resolve();
      }
      this.endWait = done;
    });
  }
}
