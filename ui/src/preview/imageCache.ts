// The images a preview has shown, by note path and reference. Typing
// re-renders the whole preview and can remount its images (a new paragraph
// shifts every element after it); an image already shown then comes from
// here at once instead of from the back end again. Only shown images are
// kept: a missing one is asked for again, so an image added to the vault
// later appears without reopening the note.

import { vaultApi } from "../api/vault";

export type ImageReader = (notePath: string, reference: string) => Promise<string | null>;

function isDataUrl(answer: unknown): answer is string {
  return typeof answer === "string" && answer.startsWith("data:");
}

/** Asks the back end for one vault image; a refusal or failure is no image. */
export function readVaultImage(notePath: string, reference: string, read: ImageReader = vaultApi.readImage): Promise<string | null> {
  return read(notePath, reference).then(
    (answer) => (isDataUrl(answer) ? answer : null),
    () => null,
  );
}

export class VaultImageCache {
  private readonly shown = new Map<string, string>();
  private readonly pending = new Map<string, Promise<string | null>>();

  constructor(private readonly read: ImageReader = vaultApi.readImage) {}

  private static key(notePath: string, reference: string): string {
    return `${notePath}\u0000${reference}`;
  }

  /** The data URL of an image shown before, if any. */
  peek(notePath: string, reference: string): string | undefined {
    return this.shown.get(VaultImageCache.key(notePath, reference));
  }

  /** Loads an image once; images asked for together share one request. */
  load(notePath: string, reference: string): Promise<string | null> {
    const key = VaultImageCache.key(notePath, reference);
    const shown = this.shown.get(key);
    if (shown !== undefined) return Promise.resolve(shown);
    let request = this.pending.get(key);
    if (!request) {
      request = readVaultImage(notePath, reference, this.read).then((url) => {
        this.pending.delete(key);
        if (url !== null) this.shown.set(key, url);
        return url;
      });
      this.pending.set(key, request);
    }
    return request;
  }
}
