import { Channel, destroyWindow, drainKeys, errorText, invoke, onCloseRequested, openUrl } from "./bridge";
import { accountApi } from "./account";
import { deleteAiApiKey, hasAiApiKey, saveAiApiKey } from "./keys";
import { vaultApi } from "./vault";
import { voiceApi } from "./voice";

type Handler = (message: unknown) => void;

function installBridge(answer: (command: string, args: Record<string, unknown>) => unknown = () => null) {
  const calls: [string, Record<string, unknown>][] = [];
  const channels = new Map<number, Handler>();
  let nextId = 1;
  window.__larkpen = {
    invoke: vi.fn(async (command: string, args: object) => {
      calls.push([command, args as Record<string, unknown>]);
      return answer(command, args as Record<string, unknown>);
    }),
    registerChannel: vi.fn((handler: Handler) => {
      const id = nextId++;
      channels.set(id, handler);
      return id;
    }),
    unregisterChannel: vi.fn((id: number) => {
      channels.delete(id);
    }),
  };
  return { calls, channels };
}

afterEach(() => {
  delete window.__larkpen;
});

describe("invoke", () => {
  test("passes the name and arguments, and an empty object when none", async () => {
    const { calls } = installBridge((command) => (command === "list_notes" ? [] : null));
    await expect(invoke("list_notes")).resolves.toEqual([]);
    await invoke("read_note", { path: "a.md" });
    expect(calls).toEqual([
      ["list_notes", {}],
      ["read_note", { path: "a.md" }],
    ]);
  });

  test("a rejection passes through unchanged", async () => {
    installBridge(() => {
      throw "笔记不存在";
    });
    await expect(invoke("read_note", { path: "x.md" })).rejects.toBe("笔记不存在");
  });

  test("without the bridge the call rejects with an error", async () => {
    const failure = await invoke("list_notes").catch((error: unknown) => error);
    expect(errorText(failure)).toBe("Error: 桌面桥接不可用");
  });

  test("a channel travels as its marker text and receives messages", async () => {
    const { calls, channels } = installBridge();
    const seen: unknown[] = [];
    const channel = new Channel((message) => seen.push(message));
    const request = { provider: "larkpen", baseUrl: "", payload: {} };
    await invoke("stream_ai_response", { requestId: "r1", request, onEvent: channel });
    expect(calls[0]?.[1]).toEqual({ requestId: "r1", request, onEvent: `__CHANNEL__:${channel.id}` });
    expect(JSON.stringify({ c: channel })).toBe(`{"c":"__CHANNEL__:${channel.id}"}`);
    channels.get(channel.id)?.({ type: "started" });
    expect(seen).toEqual([{ type: "started" }]);
    channel.unregister();
    expect(channels.has(channel.id)).toBe(false);
  });
});

describe("errorText", () => {
  test.each([
    ["back-end string", "Vault 目录不存在", "Vault 目录不存在"],
    ["front-end error", new Error("boom"), "Error: boom"],
    ["markup stays text", "<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"],
  ])("%s", (_name, reason, text) => {
    expect(errorText(reason)).toBe(text);
  });
});

describe("vaultApi", () => {
  test.each([
    ["restore", () => vaultApi.restore(), "restore_vault", {}],
    ["list", () => vaultApi.list(), "list_notes", {}],
    ["listEntries", () => vaultApi.listEntries(), "list_entries", {}],
    ["search", () => vaultApi.search("q"), "search_notes", { query: "q" }],
    ["read", () => vaultApi.read("a.md"), "read_note", { path: "a.md" }],
    ["readSnapshot", () => vaultApi.readSnapshot("a.md"), "read_note_snapshot", { path: "a.md" }],
    ["readImage", () => vaultApi.readImage("a.md", "i.png"), "read_vault_image", { notePath: "a.md", reference: "i.png" }],
    ["listAttachments", () => vaultApi.listAttachments("a.md"), "list_attachments", { notePath: "a.md" }],
    ["importAttachment", () => vaultApi.importAttachment("a.md", "/tmp/f"), "import_attachment", { notePath: "a.md", sourcePath: "/tmp/f" }],
    ["saveAttachmentBytes", () => vaultApi.saveAttachmentBytes("a.md", "f.bin", new Uint8Array([0, 255])), "save_attachment_bytes", { notePath: "a.md", name: "f.bin", data: [0, 255] }],
    ["deleteAttachment", () => vaultApi.deleteAttachment("a.md", "f"), "delete_attachment", { notePath: "a.md", name: "f" }],
    ["write", () => vaultApi.write("a.md", "x"), "write_note", { path: "a.md", content: "x" }],
    ["writeChecked", () => vaultApi.writeChecked("a.md", "x", 5), "write_note_checked", { path: "a.md", content: "x", expectedModifiedAt: 5, force: false }],
    ["writeChecked without a time", () => vaultApi.writeChecked("a.md", "x", undefined, true), "write_note_checked", { path: "a.md", content: "x", expectedModifiedAt: null, force: true }],
    ["createNote", () => vaultApi.createNote("", "N", "c"), "create_note", { directory: "", desiredName: "N", content: "c" }],
    ["createDirectory", () => vaultApi.createDirectory("d"), "create_directory", { path: "d" }],
    ["rename", () => vaultApi.rename("a.md", "b.md"), "rename_entry", { path: "a.md", newName: "b.md" }],
    ["renameFromTitle", () => vaultApi.renameFromTitle("a.md", "T"), "rename_note_from_title", { path: "a.md", title: "T" }],
    ["move", () => vaultApi.move("a.md", "d"), "move_entry", { path: "a.md", targetDirectory: "d" }],
    ["delete", () => vaultApi.delete("a.md"), "delete_entry", { path: "a.md" }],
    ["saveBackup", () => vaultApi.saveBackup("a.md", "x"), "save_recovery_backup", { path: "a.md", content: "x" }],
    ["clearBackup", () => vaultApi.clearBackup("a.md"), "clear_recovery_backup", { path: "a.md" }],
    ["listBackups", () => vaultApi.listBackups(), "list_recovery_backups", {}],
  ] as const)("%s", async (_name, call, command, args) => {
    const { calls } = installBridge();
    await call();
    expect(calls).toEqual([[command, args]]);
  });

  test("choose opens the folder picker, then the chosen folder", async () => {
    const info = { name: "v", path: "/home/u/v" };
    const { calls } = installBridge((command) => (command === "plugin:dialog|open" ? "/home/u/v" : info));
    await expect(vaultApi.choose()).resolves.toEqual(info);
    expect(calls).toEqual([
      ["plugin:dialog|open", { options: { directory: true, multiple: false, title: "选择 Obsidian Vault" } }],
      ["choose_vault", { path: "/home/u/v" }],
    ]);
  });

  test.each([[null], [["/a", "/b"]]])("choose with the picker answering %j calls nothing more", async (picked) => {
    const { calls } = installBridge(() => picked);
    await expect(vaultApi.choose()).resolves.toBeNull();
    expect(calls.map(([command]) => command)).toEqual(["plugin:dialog|open"]);
  });

  test.each([
    [["/a", "/b"], ["/a", "/b"]],
    ["/a", ["/a"]],
    [null, []],
    [7, []],
  ])("pickAttachments with %j", async (picked, paths) => {
    const { calls } = installBridge(() => picked);
    await expect(vaultApi.pickAttachments()).resolves.toEqual(paths);
    expect(calls).toEqual([["plugin:dialog|open", { options: { directory: false, multiple: true, title: "选择附件" } }]]);
  });
});

describe("accountApi and key store", () => {
  const input = { email: "a@b.c", password: "p" };
  const registration = { displayName: "D", email: "a@b.c", verificationCode: "123456", password: "pppppppppp" };
  test.each([
    ["sendCode", () => accountApi.sendCode("a@b.c", "en"), "send_skyfolio_verification_code", { email: "a@b.c", language: "en" }],
    ["register", () => accountApi.register(registration), "register_skyfolio", { input: registration }],
    ["login", () => accountApi.login(input), "login_skyfolio", { input }],
    ["startGoogleLogin", () => accountApi.startGoogleLogin(), "start_google_skyfolio_login", {}],
    ["pollGoogleLogin", () => accountApi.pollGoogleLogin("i", "s"), "poll_google_skyfolio_login", { attemptId: "i", pollSecret: "s" }],
    ["cancelGoogleLogin", () => accountApi.cancelGoogleLogin("i"), "cancel_google_skyfolio_login", { attemptId: "i" }],
    ["restore", () => accountApi.restore(), "restore_skyfolio_session", {}],
    ["refreshUsage", () => accountApi.refreshUsage(), "refresh_skyfolio_usage", {}],
    ["logout", () => accountApi.logout(), "logout_skyfolio", {}],
    ["hasAiApiKey", () => hasAiApiKey("openai"), "has_ai_api_key", { provider: "openai" }],
    ["saveAiApiKey", () => saveAiApiKey("custom", " k "), "save_ai_api_key", { provider: "custom", apiKey: " k " }],
    ["deleteAiApiKey", () => deleteAiApiKey("openai"), "delete_ai_api_key", { provider: "openai" }],
    ["openMicrophoneSettings", () => voiceApi.openMicrophoneSettings(), "open_microphone_settings", {}],
  ] as const)("%s", async (_name, call, command, args) => {
    const { calls } = installBridge();
    await call();
    expect(calls).toEqual([[command, args]]);
  });
});

describe("voiceApi.transcribe", () => {
  test.each([
    ["audio/ogg;codecs=opus", "audio/ogg;codecs=opus"],
    ["", "audio/webm"],
  ])("type %j is sent as %j with every byte", async (type, mimeType) => {
    const { calls } = installBridge(() => "你好");
    const blob = new Blob([new Uint8Array([1, 2, 250])], { type });
    await expect(voiceApi.transcribe(blob, "zh-CN")).resolves.toBe("你好");
    expect(calls).toEqual([["transcribe_voice", { audio: [1, 2, 250], mimeType, language: "zh-CN" }]]);
  });
});

describe("bytes arguments", () => {
  const file = () => new File([new Uint8Array([9, 8, 7])], "f.bin");

  test("go ahead of the call as one body, which the argument then names", async () => {
    const { calls } = installBridge();
    const staged: unknown[] = [];
    window.__larkpen!.stageBytes = async (data) => {
      staged.push(data);
      return "__BYTES__:abc";
    };
    const dropped = file();
    const recording = new Blob([new Uint8Array([1])], { type: "audio/mp4; codecs=mp4a" });
    await vaultApi.saveAttachmentBytes("a.md", "f.bin", dropped);
    await voiceApi.transcribe(recording, "en");
    expect(staged).toEqual([dropped, recording]);
    expect(staged[0]).toBe(dropped);
    expect(calls).toEqual([
      ["save_attachment_bytes", { notePath: "a.md", name: "f.bin", data: "__BYTES__:abc" }],
      ["transcribe_voice", { audio: "__BYTES__:abc", mimeType: "audio/mp4; codecs=mp4a", language: "en" }],
    ]);
  });

  test.each([
    ["keeps no body", async () => null],
    ["fails to take it", async () => Promise.reject(new TypeError("Load failed"))],
  ])("go as an array of byte values when the shell %s", async (_name, stage) => {
    const { calls } = installBridge();
    window.__larkpen!.stageBytes = stage;
    await vaultApi.saveAttachmentBytes("a.md", "f.bin", file());
    expect(calls).toEqual([["save_attachment_bytes", { notePath: "a.md", name: "f.bin", data: [9, 8, 7] }]]);
  });
});

describe("window operations", () => {
  test("drain_keys, destroy and open_url", async () => {
    const { calls } = installBridge();
    await drainKeys();
    await destroyWindow();
    await openUrl("https://example.com/");
    expect(calls).toEqual([
      ["plugin:window|drain_keys", {}],
      ["plugin:window|destroy", { label: "main" }],
      ["plugin:opener|open_url", { url: "https://example.com/" }],
    ]);
  });

  test("a close request destroys the window once the handler settles, unless prevented", async () => {
    const { calls, channels } = installBridge((command) => (command === "plugin:event|listen" ? 42 : null));
    let prevent = true;
    let release!: () => void;
    const unlisten = await onCloseRequested(async (event) => {
      if (prevent) event.preventDefault();
      await new Promise<void>((resolve) => (release = resolve));
    });
    const [listen] = calls;
    expect(listen?.[0]).toBe("plugin:event|listen");
    expect(listen?.[1]).toMatchObject({ event: "larkpen://close-requested", target: "main" });
    const handlerId = Number(String(listen?.[1].handler).replace("__CHANNEL__:", ""));
    const deliver = channels.get(handlerId);

    deliver?.({ event: "larkpen://close-requested", id: 42, payload: null });
    await vi.waitFor(() => expect(release).toBeTypeOf("function"));
    release();
    await new Promise((resolve) => setTimeout(resolve));
    expect(calls.map(([command]) => command)).toEqual(["plugin:event|listen"]);

    prevent = false;
    deliver?.({ event: "larkpen://close-requested", id: 42, payload: null });
    await new Promise((resolve) => setTimeout(resolve));
    expect(calls.map(([command]) => command)).toEqual(["plugin:event|listen"]);
    release();
    await vi.waitFor(() => expect(calls.at(-1)).toEqual(["plugin:window|destroy", { label: "main" }]));

    await unlisten();
    expect(calls.at(-1)).toEqual(["plugin:event|unlisten", { event: "larkpen://close-requested", eventId: 42 }]);
    expect(channels.has(handlerId)).toBe(false);
  });
});
