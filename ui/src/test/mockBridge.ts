// A stand-in for the shell's bridge object: each command answers through a
// handler of the test, and every call is recorded.

import { vi } from "vitest";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface MockBridge {
  invoke: ReturnType<typeof vi.fn>;
  handlers: Record<string, CommandHandler>;
  calls(command: string): Record<string, unknown>[];
  /** Hands a message to the channel that an argument names ("__CHANNEL__:N"), as the shell would. */
  send(channel: unknown, message: unknown): void;
  /** Ids of the channels registered and not yet released. */
  openChannels(): number[];
}

/** Installs the bridge; a command without a handler rejects like an unknown command. */
export function installBridge(handlers: Record<string, CommandHandler> = {}): MockBridge {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
    const handler = bridge.handlers[command];
    if (!handler) throw `Command ${command} not found`;
    return handler(args);
  });
  const channels = new Map<number, (message: unknown) => void>();
  const bridge: MockBridge = {
    invoke,
    handlers,
    calls: (command) => invoke.mock.calls.filter(([name]) => name === command).map(([, args]) => args as Record<string, unknown>),
    send: (channel, message) => {
      const id = Number(String(channel).replace("__CHANNEL__:", ""));
      const handler = channels.get(id);
      if (!handler) throw new Error(`no channel ${String(channel)}`);
      handler(message);
    },
    openChannels: () => [...channels.keys()],
  };
  let nextChannel = 1;
  window.__larkpen = {
    invoke: invoke as unknown as (command: string, args: object) => Promise<unknown>,
    registerChannel: (handler) => {
      const id = nextChannel++;
      channels.set(id, handler);
      return id;
    },
    unregisterChannel: (id) => {
      channels.delete(id);
    },
  };
  return bridge;
}

/** A promise with its resolve and reject at hand, for answers the test releases. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
