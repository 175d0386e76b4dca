// The command client: every call of the back end and of the shell's built-ins
// goes through `invoke` over the bridge object that the shell injects.

import type {
  AccountSnapshot,
  AiRequest,
  AiUsage,
  AttachmentInfo,
  GoogleLoginPoll,
  GoogleLoginStart,
  LoginInput,
  NoteSnapshot,
  NoteSummary,
  RecoveryBackup,
  RegisterInput,
  SearchHit,
  VaultEntry,
  VaultInfo,
  VerificationResult,
  WriteNoteResult,
} from "./types";

export interface LarkpenBridge {
  invoke(command: string, args: object): Promise<unknown>;
  registerChannel(onMessage: (message: unknown) => void): number;
  unregisterChannel(id: number): void;
  /** Sends byte data ahead of a call; answers the text that names it in the call, or null when the shell keeps none. */
  stageBytes?(data: Blob | Uint8Array): Promise<string | null>;
}

declare global {
  interface Window {
    __larkpen?: LarkpenBridge;
  }
}

type NoArgs = Record<string, never>;

/** A bytes argument on the wire: an array of byte values, or the text that names a body sent ahead of the call. */
type BytesArg = number[] | string;

/** A channel of any message type, as an argument value. */
type AnyChannel = Channel<never>;

interface Command<Args, Result> {
  args: Args;
  result: Result;
}

/** The back end's commands with their argument objects and answers. */
export interface Commands {
  choose_vault: Command<{ path: string }, VaultInfo>;
  restore_vault: Command<NoArgs, VaultInfo | null>;
  list_notes: Command<NoArgs, NoteSummary[]>;
  list_entries: Command<NoArgs, VaultEntry[]>;
  search_notes: Command<{ query: string }, SearchHit[]>;
  read_note: Command<{ path: string }, string>;
  read_note_snapshot: Command<{ path: string }, NoteSnapshot>;
  write_note: Command<{ path: string; content: string }, null>;
  write_note_checked: Command<
    { path: string; content: string; expectedModifiedAt: number | null; force: boolean },
    WriteNoteResult
  >;
  create_note: Command<{ directory: string; desiredName: string; content: string }, string>;
  create_directory: Command<{ path: string }, null>;
  rename_entry: Command<{ path: string; newName: string }, string>;
  rename_note_from_title: Command<{ path: string; title: string }, string>;
  move_entry: Command<{ path: string; targetDirectory: string }, string>;
  delete_entry: Command<{ path: string }, null>;
  list_attachments: Command<{ notePath: string }, AttachmentInfo[]>;
  import_attachment: Command<{ notePath: string; sourcePath: string }, AttachmentInfo>;
  save_attachment_bytes: Command<{ notePath: string; name: string; data: BytesArg }, AttachmentInfo>;
  delete_attachment: Command<{ notePath: string; name: string }, null>;
  read_vault_image: Command<{ notePath: string; reference: string }, string | null>;
  save_recovery_backup: Command<{ path: string; content: string }, null>;
  clear_recovery_backup: Command<{ path: string }, null>;
  list_recovery_backups: Command<NoArgs, RecoveryBackup[]>;
  has_ai_api_key: Command<{ provider: string }, boolean>;
  save_ai_api_key: Command<{ provider: string; apiKey: string }, null>;
  delete_ai_api_key: Command<{ provider: string }, null>;
  request_ai_response: Command<{ request: AiRequest }, unknown>;
  stream_ai_response: Command<{ requestId: string; request: AiRequest; onEvent: AnyChannel }, null>;
  cancel_ai_response: Command<{ requestId: string }, null>;
  transcribe_voice: Command<{ audio: BytesArg; mimeType: string; language: string }, string>;
  open_microphone_settings: Command<NoArgs, null>;
  send_skyfolio_verification_code: Command<{ email: string; language: string }, VerificationResult>;
  register_skyfolio: Command<{ input: RegisterInput }, AccountSnapshot>;
  login_skyfolio: Command<{ input: LoginInput }, AccountSnapshot>;
  logout_skyfolio: Command<NoArgs, null>;
  restore_skyfolio_session: Command<NoArgs, AccountSnapshot | null>;
  refresh_skyfolio_usage: Command<NoArgs, AiUsage>;
  start_google_skyfolio_login: Command<NoArgs, GoogleLoginStart>;
  poll_google_skyfolio_login: Command<{ attemptId: string; pollSecret: string }, GoogleLoginPoll>;
  cancel_google_skyfolio_login: Command<{ attemptId: string }, null>;
}

/** The closed set of back-end command names. */
export type CommandName = keyof Commands;

export interface DialogOptions {
  directory: boolean;
  multiple: boolean;
  title: string;
}

/** The shell's built-ins that the page calls. */
export interface ShellCommands {
  "plugin:dialog|open": Command<{ options: DialogOptions }, string | string[] | null>;
  "plugin:event|listen": Command<{ event: string; target: string; handler: AnyChannel }, number>;
  "plugin:event|unlisten": Command<{ event: string; eventId: number }, null>;
  "plugin:window|drain_keys": Command<NoArgs, null>;
  "plugin:window|destroy": Command<{ label: string }, null>;
  "plugin:opener|open_url": Command<{ url: string }, null>;
}

export type ShellCommandName = keyof ShellCommands;

type AllCommands = Commands & ShellCommands;
type ArgsParam<C extends keyof AllCommands> = AllCommands[C]["args"] extends NoArgs
  ? [args?: NoArgs]
  : [args: AllCommands[C]["args"]];

const CHANNEL_PREFIX = "__CHANNEL__:";

function bridge(): LarkpenBridge {
  const found = typeof window === "undefined" ? undefined : window.__larkpen;
  if (!found) throw new Error("桌面桥接不可用");
  return found;
}

/** A per-call event channel; it travels inside the arguments as "__CHANNEL__:" and its id. */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage?: (message: T) => void) {
    this.onmessage = onmessage ?? (() => {});
    this.id = bridge().registerChannel((message) => this.onmessage(message as T));
  }

  /** Releases the channel early; the shell also releases it when its call settles. */
  unregister(): void {
    bridge().unregisterChannel(this.id);
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }
}

async function blobBytes(blob: Blob): Promise<Uint8Array> {
  const buffer = typeof blob.arrayBuffer === "function" ? await blob.arrayBuffer() : await new Response(blob).arrayBuffer();
  return new Uint8Array(buffer);
}

/**
 * Byte data as a bytes argument. The data goes ahead of its call as one
 * request body, which a large file or recording crosses quickly and in
 * little memory, and the argument names it; where the shell keeps no such
 * body (larger than any command takes, or no shell road for it), the data
 * goes as the array of byte values that the command equally takes.
 */
export async function bytesArgument(data: Blob | Uint8Array): Promise<BytesArg> {
  const staged = await (bridge().stageBytes?.(data) ?? Promise.resolve(null)).catch(() => null);
  if (typeof staged === "string") return staged;
  return Array.from(data instanceof Uint8Array ? data : await blobBytes(data));
}

function wireArgs(args: object): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) out[key] = value instanceof Channel ? value.toJSON() : value;
  return out;
}

function send(command: string, args: object | undefined): Promise<unknown> {
  try {
    return bridge().invoke(command, wireArgs(args ?? {}));
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * Calls one command. The promise resolves with the command's answer or
 * rejects with its error string, unchanged; there is no time-out.
 */
export function invoke<C extends keyof AllCommands>(command: C, ...args: ArgsParam<C>): Promise<AllCommands[C]["result"]> {
  return send(command, args[0]) as Promise<AllCommands[C]["result"]>;
}

/**
 * The text a caller shows for a failed call: the back end's error string as
 * it came, or "Error: " and the message of a failure raised here. Always
 * render it as text, never as markup: it can carry text from a server.
 */
export function errorText(reason: unknown): string {
  return String(reason);
}

export function openDialog(options: DialogOptions): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}

const CLOSE_EVENT = "larkpen://close-requested";
const MAIN_WINDOW = "main";

export interface CloseRequestedEvent {
  readonly id: number;
  readonly payload: unknown;
  preventDefault(): void;
  isPreventDefault(): boolean;
}

interface CloseMessage {
  event: string;
  id: number;
  payload: unknown;
}

export function destroyWindow(): Promise<null> {
  return invoke("plugin:window|destroy", { label: MAIN_WINDOW });
}

/** Resolves once the page has had every key the window received before the call. */
export function drainKeys(): Promise<null> {
  return invoke("plugin:window|drain_keys");
}

export function openUrl(url: string): Promise<null> {
  return invoke("plugin:opener|open_url", { url });
}

/**
 * Subscribes to the main window's close button. While subscribed the window
 * stays open until the handler settles; it closes then unless the handler
 * called `preventDefault`. Resolves with the function that unsubscribes.
 */
export async function onCloseRequested(
  handler: (event: CloseRequestedEvent) => void | Promise<void>,
): Promise<() => Promise<void>> {
  const channel = new Channel<CloseMessage>(async (message) => {
    let prevented = false;
    const event: CloseRequestedEvent = {
      id: message.id,
      payload: message.payload,
      preventDefault: () => {
        prevented = true;
      },
      isPreventDefault: () => prevented,
    };
    try {
      await handler(event);
    } finally {
      if (!prevented) await destroyWindow();
    }
  });
  let listenerId: number;
  try {
    listenerId = await invoke("plugin:event|listen", { event: CLOSE_EVENT, target: MAIN_WINDOW, handler: channel });
  } catch (error) {
    channel.unregister();
    throw error;
  }
  return async () => {
    await invoke("plugin:event|unlisten", { event: CLOSE_EVENT, eventId: listenerId });
    channel.unregister();
  };
}
