// The API key row's state: whether the credential store holds a key for the
// provider of the working copy. Each call takes a ticket; an answer whose
// ticket is no longer the latest (the provider changed, or a newer call
// started) is dropped. The key itself only passes through to the store.

export type ApiKeyStatus = "checking" | "saved" | "missing" | "saving" | "error";

/** The credential-store calls the row makes (the back end's key commands). */
export interface ApiKeyStore {
  has(provider: string): Promise<boolean>;
  save(provider: string, apiKey: string): Promise<unknown>;
  remove(provider: string): Promise<unknown>;
}

/** Providers whose requests carry the user's own key. */
export function takesApiKey(provider: unknown): provider is "openai" | "custom" {
  return provider === "openai" || provider === "custom";
}

export class ApiKeyTracker {
  private ticket = 0;
  private provider: string | null = null;
  private current: ApiKeyStatus = "checking";

  constructor(
    private readonly store: ApiKeyStore,
    private readonly onStatus: (status: ApiKeyStatus) => void,
  ) {}

  get status(): ApiKeyStatus {
    return this.current;
  }

  /** The working copy's provider (at opening, and after each change): asks the store when it takes a key. */
  select(provider: string): void {
    const ticket = this.nextTicket();
    this.provider = takesApiKey(provider) ? provider : null;
    if (this.provider === null) return;
    this.setStatus("checking");
    this.store.has(this.provider).then(
      (stored) => this.settle(ticket, stored ? "saved" : "missing"),
      () => this.settle(ticket, "error"),
    );
  }

  /** Drops every answer still under way (the dialog closed). */
  release(): void {
    this.nextTicket();
  }

  /** Stores the key as typed (the back end trims it); true when it was stored and is still current. */
  save(apiKey: string): Promise<boolean> {
    if (this.provider === null) return Promise.resolve(false);
    this.setStatus("saving");
    return this.run(this.store.save(this.provider, apiKey), "saved");
  }

  /** Deletes the provider's key; true when it is gone and the answer is still current. */
  remove(): Promise<boolean> {
    if (this.provider === null) return Promise.resolve(false);
    return this.run(this.store.remove(this.provider), "missing");
  }

  private run(call: Promise<unknown>, success: ApiKeyStatus): Promise<boolean> {
    const ticket = this.nextTicket();
    return call.then(
      () => this.settle(ticket, success),
      () => {
        this.settle(ticket, "error");
        return false;
      },
    );
  }

  private nextTicket(): number {
    this.ticket += 1;
    return this.ticket;
  }

  private settle(ticket: number, status: ApiKeyStatus): boolean {
    if (ticket !== this.ticket) return false;
    this.setStatus(status);
    return true;
  }

  private setStatus(status: ApiKeyStatus): void {
    this.current = status;
    this.onStatus(status);
  }
}
