// What the vault session is handed by the page: the vault commands, the
// settings it reads, the dialogs it asks through, the error field it writes,
// and where it keeps the last and recent notes.

import type { AppSettings } from "../model/settings";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";
import type { PageStorage } from "./recoveryCopies";
import type { SessionApi } from "./sessionApi";

export interface CloseEvent {
  preventDefault(): void;
}

/** Subscribes to the window's close button; resolves with the unsubscribe function. */
export type CloseSubscriber = (handler: (event: CloseEvent) => Promise<void>) => Promise<() => Promise<void>>;

export type SessionSettings = Pick<AppSettings, "autosaveDelay" | "dailyDirectory" | "noteDirectory">;

/** The header's error field: a new text replaces the old one. */
export interface ErrorSink {
  show(text: string): void;
  clear(): void;
  /** Clears the field when it still shows this text: the failure it told of is over. */
  withdraw(text: string): void;
}

export interface SessionDeps {
  api: SessionApi;
  /** Read at each use, so a saved change of the settings applies to the next save. */
  settings: () => SessionSettings;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  prompt: (request: PromptRequest) => Promise<string | null>;
  errors: ErrorSink;
  /** Where the last and recent notes are kept: the page's local storage unless given; null keeps nothing. */
  storage?: PageStorage | null;
  subscribeClose?: CloseSubscriber;
  /** Resolves once the page has had every key the window received before the call; the shell's unless given. */
  drainKeys?: () => Promise<unknown>;
  now?: () => number;
}

export function defaultStorage(): PageStorage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}
