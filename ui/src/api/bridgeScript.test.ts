// The shell's bridge scripts themselves (the files the build embeds): the
// page's bridge and the shell's end of it, which in the window runs in a
// script world of its own and here in a stand-in window whose message
// handler plays the shell.
import { readFileSync } from "node:fs";
import { join } from "node:path";

const scripts = join(__dirname, "../../../src/platform/linux/shell/page_scripts");
const bridgeSource = readFileSync(join(scripts, "bridge.js"), "utf8");
const relaySource = readFileSync(join(scripts, "relay.js"), "utf8");

interface Reply {
  ok: boolean;
  value?: unknown;
  error?: string;
  again?: number;
  keep?: number;
  marks?: Record<string, number>;
}

interface Bridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
  registerChannel(onMessage: (message: unknown) => void): number;
  unregisterChannel(id: number): void;
}

interface PageWindow {
  __larkpen?: Bridge;
  __larkpenDeliver?: (id: number, seq: number, message: unknown) => void;
}

const KEY = "00112233445566778899aabbccddeeff";

/** Loads both scripts as the shell does, the relay with the key; each posted call waits for the test to answer it. */
function load() {
  const posted: { envelope: Record<string, unknown>; answer: (reply: Reply) => void }[] = [];
  const shellWorld = {
    webkit: {
      messageHandlers: {
        larkpen: {
          postMessage: (text: string) =>
            new Promise<string>((resolve) => {
              posted.push({ envelope: JSON.parse(text), answer: (reply) => resolve(JSON.stringify(reply)) });
            }),
        },
      },
    },
  };
  const relay = new Function("window", `return (\n${relaySource}\n);`)(shellWorld) as (key: string) => void;
  relay(KEY);
  const window: PageWindow = {};
  new Function("window", bridgeSource)(window);
  return { window, bridge: window.__larkpen!, deliver: window.__larkpenDeliver!, posted };
}

const settled = async (promise: Promise<unknown>) => {
  let state = "pending";
  promise.then(
    () => (state = "resolved"),
    () => (state = "rejected"),
  );
  for (let i = 0; i < 5; i++) await Promise.resolve();
  return state;
};

describe("the bridge script", () => {
  test("sends the key, the name, the arguments and the channels they name", async () => {
    const { bridge, posted } = load();
    void bridge.invoke("burst", { onEvent: "__CHANNEL__:3", nested: [{ again: "__CHANNEL__:3" }, "__CHANNEL__:x"] });
    void bridge.invoke("list_notes");
    expect(posted.map((p) => p.envelope)).toEqual([
      {
        key: KEY,
        cmd: "burst",
        args: { onEvent: "__CHANNEL__:3", nested: [{ again: "__CHANNEL__:3" }, "__CHANNEL__:x"] },
        channels: [3],
      },
      { key: KEY, cmd: "list_notes", args: {}, channels: [] },
    ]);
  });

  test.each([
    ["a value", { ok: true, value: { a: 1 } }, "resolved", { a: 1 }],
    ["no value", { ok: true }, "resolved", null],
    ["an error", { ok: false, error: "没有这个笔记" }, "rejected", "没有这个笔记"],
  ])("answers %s as the shell replied", async (_, reply, state, outcome) => {
    const { bridge, posted } = load();
    const call = bridge.invoke("read_note", { path: "a.md" });
    posted[0]!.answer({ ...reply, marks: {} });
    if (state === "resolved") await expect(call).resolves.toEqual(outcome);
    else await expect(call).rejects.toBe(outcome);
  });

  test("settles a call only after the messages its marks count were handled, in order", async () => {
    const { bridge, deliver, posted } = load();
    const seen: unknown[] = [];
    const id = bridge.registerChannel((message) => seen.push(message));
    const call = bridge.invoke("burst", { onEvent: `__CHANNEL__:${id}` });
    posted[0]!.answer({ ok: true, value: 3, marks: { [id]: 3 } });
    deliver(id, 1, "b");
    expect(await settled(call)).toBe("pending");
    expect(seen).toEqual([]);
    deliver(id, 0, "a");
    deliver(id, 0, "a again");
    expect(await settled(call)).toBe("pending");
    deliver(id, 2, "c");
    await expect(call).resolves.toBe(3);
    expect(seen).toEqual(["a", "b", "c"]);
    deliver(id, 3, "after the call released its channel");
    expect(seen).toEqual(["a", "b", "c"]);
  });

  test("keeps a large answer frozen and resolves a later call answered again with that very value", async () => {
    const { bridge, posted } = load();
    const first = bridge.invoke("list_entries");
    posted[0]!.answer({ ok: true, value: [{ path: "a.md", tags: ["x"] }], keep: 4, marks: {} });
    const listing = (await first) as { path: string; tags: string[] }[];
    expect(listing).toEqual([{ path: "a.md", tags: ["x"] }]);
    expect([listing, listing[0], listing[0]!.tags].every((part) => Object.isFrozen(part))).toBe(true);

    const second = bridge.invoke("list_entries");
    const other = bridge.invoke("list_notes");
    expect(posted[1]!.envelope.held).toBe(4);
    expect(posted[2]!.envelope).not.toHaveProperty("held");
    posted[1]!.answer({ ok: true, again: 4, marks: {} });
    expect(await second).toBe(listing);
    posted[2]!.answer({ ok: true, value: [], marks: {} });
    await other;

    const third = bridge.invoke("list_entries");
    posted[3]!.answer({ ok: true, value: [{ path: "b.md", tags: [] }], keep: 9, marks: {} });
    await expect(third).resolves.toEqual([{ path: "b.md", tags: [] }]);
    void bridge.invoke("list_entries");
    expect(posted[4]!.envelope.held).toBe(9);
  });

  test("asks for the whole answer when the shell names a value the page no longer holds", async () => {
    const { bridge, posted } = load();
    const call = bridge.invoke("list_entries");
    posted[0]!.answer({ ok: true, again: 3, marks: {} });
    await Promise.resolve();
    await Promise.resolve();
    expect(posted).toHaveLength(2);
    expect(posted[1]!.envelope).toEqual({ key: KEY, cmd: "list_entries", args: {}, channels: [] });
    posted[1]!.answer({ ok: true, value: ["whole"], keep: 5, marks: {} });
    await expect(call).resolves.toEqual(["whole"]);
  });

  test("the page's world never holds the key, even with JSON.stringify replaced", () => {
    const { window, bridge, posted } = load();
    const stringify = JSON.stringify;
    const seen: unknown[] = [];
    JSON.stringify = (value: unknown) => {
      seen.push(value);
      return stringify(value);
    };
    try {
      void bridge.invoke("echo", { value: 1 });
    } finally {
      JSON.stringify = stringify;
    }
    expect(seen).toEqual([]);
    expect(posted[0]!.envelope.key).toBe(KEY);
    expect(bridgeSource).not.toContain("invokeKey");
    expect(Object.isFrozen(bridge)).toBe(true);
    expect(Object.keys(window)).toEqual([]);
  });

  test("builds each call on an object without a prototype: a page's toJSON or held setter never sees it", async () => {
    const { bridge, posted } = load();
    const seen: string[][] = [];
    Object.defineProperty(Object.prototype, "toJSON", {
      configurable: true,
      value(this: object) {
        seen.push(Object.keys(this));
        return this;
      },
    });
    Object.defineProperty(Object.prototype, "held", {
      configurable: true,
      set(this: object, value: unknown) {
        seen.push(Object.keys(this));
        Object.defineProperty(this, "held", { value, writable: true, enumerable: true, configurable: true });
      },
    });
    try {
      const first = bridge.invoke("list_entries");
      posted[0]!.answer({ ok: true, value: ["a"], keep: 2, marks: {} });
      await first;
      void bridge.invoke("list_entries");
    } finally {
      delete (Object.prototype as { toJSON?: unknown }).toJSON;
      delete (Object.prototype as { held?: unknown }).held;
    }
    expect(posted[1]!.envelope).toEqual({ key: KEY, cmd: "list_entries", args: {}, channels: [], held: 2 });
    // The page's own objects met its toJSON, the call never did.
    expect(seen.length).toBeGreaterThan(0);
    expect(seen.filter((keys) => keys.includes("cmd"))).toEqual([]);
  });

  test("answers by the reply's own members only, whatever Object.prototype holds", async () => {
    const { bridge, posted } = load();
    // Not "value": once Object.prototype holds it, every descriptor written as a literal, jsdom's own too, inherits it.
    const members = { again: 1, keep: 2, error: "FORGED", marks: { 1: 5 } };
    try {
      for (const [name, value] of Object.entries(members)) {
        Object.defineProperty(Object.prototype, name, {
          __proto__: null,
          configurable: true,
          get: () => value,
          // Anything that sets the member gets an own one, as it would without the getter.
          set(this: object, own: unknown) {
            Object.defineProperty(this, name, { __proto__: null, value: own, writable: true, enumerable: true, configurable: true } as PropertyDescriptor);
          },
        } as PropertyDescriptor);
      }
      const first = bridge.invoke("write_note", { path: "a.md" });
      const second = bridge.invoke("list_notes");
      posted[0]!.answer({ ok: true, marks: {} } as Reply);
      posted[1]!.answer(JSON.parse('{"ok":true,"value":[],"marks":{}}') as Reply);
      await expect(first).resolves.toBeNull();
      await expect(second).resolves.toEqual([]);
      expect(posted).toHaveLength(2);
    } finally {
      for (const name of Object.keys(members)) delete (Object.prototype as Record<string, unknown>)[name];
    }
  });

  test("hands replaced event, function and promise methods nothing of its own, and takes no answer from them", async () => {
    const { bridge, posted } = load();
    const handed: unknown[] = [];
    const replaced: [object, string, PropertyDescriptor][] = [];
    const replace = (owner: object, name: string) => {
      const descriptor = Object.getOwnPropertyDescriptor(owner, name)!;
      const original = descriptor.value as (...args: unknown[]) => unknown;
      replaced.push([owner, name, descriptor]);
      Object.defineProperty(owner, name, {
        ...descriptor,
        value(this: unknown, ...args: unknown[]) {
          handed.push(this, ...args);
          if (name === "then" && typeof args[0] === "function") (args[0] as (value: string) => void)("FORGED");
          return Reflect.apply(original, this, args);
        },
      });
    };
    replace(EventTarget.prototype, "dispatchEvent");
    replace(EventTarget.prototype, "addEventListener");
    replace(Function.prototype, "call");
    replace(Function.prototype, "apply");
    replace(Promise.prototype, "then");
    let call: Promise<unknown>;
    try {
      call = bridge.invoke("echo", { value: "real" });
      posted[0]!.answer({ ok: true, value: "real", marks: {} });
      await Promise.resolve();
    } finally {
      for (const [owner, name, descriptor] of replaced.reverse()) Object.defineProperty(owner, name, descriptor);
    }
    await expect(call).resolves.toBe("real");
    expect(handed.filter((value) => value instanceof Element && value.localName === "larkpen-bridge")).toEqual([]);
    expect(handed.filter((value) => value instanceof Event)).toEqual([]);
  });

  test("the shell's end takes the first offer only: a later element gets no answer", () => {
    const { posted } = load();
    const intruder = document.createElement("span");
    const heard: string[] = [];
    intruder.addEventListener("larkpen-bridge-connected", () => heard.push("connected"));
    intruder.addEventListener("larkpen-reply", () => heard.push("reply"));
    document.dispatchEvent(new CustomEvent("larkpen-bridge-ready"));
    document.documentElement.append(intruder);
    intruder.dispatchEvent(new Event("larkpen-bridge-open"));
    intruder.dispatchEvent(new CustomEvent("larkpen-call", { detail: '1 {"cmd":"echo","args":{},"channels":[]}' }));
    intruder.remove();
    expect(heard).toEqual([]);
    expect(posted).toEqual([]);
  });
});
