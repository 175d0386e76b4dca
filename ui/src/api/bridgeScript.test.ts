// The shell's bridge script itself (the file the build embeds), run in a
// stand-in window whose message handler plays the shell.
import { readFileSync } from "node:fs";
import { join } from "node:path";

const source = readFileSync(join(__dirname, "../../../src/platform/linux/shell/page_scripts/bridge.js"), "utf8");

interface Reply {
  ok: boolean;
  value?: unknown;
  error?: string;
  marks?: Record<string, number>;
}

interface Bridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
  registerChannel(onMessage: (message: unknown) => void): number;
  unregisterChannel(id: number): void;
}

interface StandInWindow {
  webkit: { messageHandlers: { larkpen: { postMessage(text: string): Promise<string> } } };
  __larkpen?: Bridge;
  __larkpenDeliver?: (id: number, seq: number, message: unknown) => void;
}

const KEY = "00112233445566778899aabbccddeeff";

/** Loads the script as the shell does, with the key; each posted call waits for the test to answer it. */
function load() {
  const posted: { envelope: Record<string, unknown>; answer: (reply: Reply) => void }[] = [];
  const window: StandInWindow = {
    webkit: {
      messageHandlers: {
        larkpen: {
          postMessage: (text) =>
            new Promise((resolve) => {
              posted.push({ envelope: JSON.parse(text), answer: (reply) => resolve(JSON.stringify(reply)) });
            }),
        },
      },
    },
  };
  const install = new Function("window", `return (\n${source}\n);`)(window) as (key: string) => void;
  install(KEY);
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

  test("a page script cannot read the key, even by replacing JSON.stringify", () => {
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
    expect(stringify(Object.getOwnPropertyNames(bridge))).not.toContain(KEY);
    expect(Object.isFrozen(bridge)).toBe(true);
    expect(Object.keys(window)).toEqual(["webkit"]);
  });
});
