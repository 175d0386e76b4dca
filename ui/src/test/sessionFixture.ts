// A vault session on the in-memory vault for tests with fake timers: open a
// vault, type as the editor would, close the window, start over after a crash.

import { vi } from "vitest";
import { MemoryVault } from "./memoryVault";
import { sampleNotes } from "../vault-session/samples";
import { createErrorField } from "../workspace/errorField";
import { VaultSession, type CloseEvent } from "../vault-session/session";

export const settings = { autosaveDelay: 500, dailyDirectory: "Larkpen Notes/Daily", noteDirectory: "Larkpen Notes" };

export const defaultFiles = { "A.md": "# A\n\nalpha\n", "B.md": "# B\n\nbeta\n" };

/** Lets every answer and timer that is due run. */
export async function idle(): Promise<void> {
  for (let i = 0; i < 30; i++) await vi.advanceTimersByTimeAsync(0);
}

/** A page on the vault: a new vault, or the one a page before it used, as after a crash and a restart. */
export function setup(files: Record<string, string> = defaultFiles, vault = new MemoryVault(files)) {
  const confirm = vi.fn(async () => true);
  const prompt = vi.fn(async (): Promise<string | null> => null);
  let closeHandler: ((event: CloseEvent) => Promise<void>) | undefined;
  const subscribeClose = vi.fn(async (handler: (event: CloseEvent) => Promise<void>) => {
    closeHandler = handler;
    return async () => {};
  });
  const errors = createErrorField();
  /** The keys the window still holds when the page asks for them: they reach the page then. */
  const queuedKeys: Array<() => void> = [];
  const drainKeys = vi.fn(async () => {
    for (const key of queuedKeys.splice(0)) key();
  });
  const session = new VaultSession(
    { api: vault.api, settings: () => settings, confirm, prompt, errors, subscribeClose, drainKeys },
    sampleNotes(0),
  );
  const open = async (path?: string) => {
    await session.loadVault(vault.vault, path);
    await idle();
  };
  /** What the page shows of the session, with the header's error field. */
  const state = () => ({ ...session.getState(), errorText: errors.getState() });
  /** The editor's report of a whole new text. */
  const type = (content: string) => session.editContent(content);
  /** Typing at the end of what the editor shows now. */
  const typeAtEnd = (text: string) => type((session.currentNote()?.content ?? "") + text);
  /** The paths of the recovery copies on offer, newest first. */
  const offered = () => session.getState().offeredRecoveries.map((offer) => offer.path);
  /** The offer of the note's copy, if there is one. */
  const offerOf = (path: string) => session.getState().offeredRecoveries.find((offer) => offer.path === path);
  /** Waits out the autosave pause and lets the writes run. */
  const pause = async () => {
    await vi.advanceTimersByTimeAsync(settings.autosaveDelay);
    await idle();
  };
  /** Presses the window's close button; answers whether the window goes. */
  const close = async () => {
    session.start();
    if (!closeHandler) throw new Error("closing is not handled");
    let kept = false;
    await closeHandler({ preventDefault: () => (kept = true) });
    return !kept;
  };
  return {
    vault,
    session,
    errors,
    confirm,
    prompt,
    drainKeys,
    queuedKeys,
    open,
    state,
    offered,
    offerOf,
    type,
    typeAtEnd,
    pause,
    close,
    closeHandler: () => closeHandler,
  };
}
