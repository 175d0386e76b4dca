import type { AttachmentInfo } from "../api/types";
import { vaultApi } from "../api/vault";
import { deferred, installBridge, type MockBridge } from "../test/mockBridge";
import {
  confirmDeleteAttachment,
  movedAwayMessage,
  notReferencedMessage,
  refreshAttachments,
  saveDroppedFiles,
  uploadAttachments,
  type AttachmentWorkspace,
} from "./attachmentActions";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";

const NOTE = "Notes/plan.md";
const isImage = (name: string) => /\.(png|jpe?g|svg)$/i.test(name);
const info = (name: string, size = 3): AttachmentInfo => ({ name, size, isImage: isImage(name) });

interface FakeWorkspace extends AttachmentWorkspace {
  inserted: string[];
  errors: string[];
  items: AttachmentInfo[];
  confirms: ConfirmRequest[];
  note: { path: string; content: string };
  vault: string | null;
  /** Why the note takes no reference, while it takes none. */
  refusal: string | null;
}

function workspace(answer = true): FakeWorkspace {
  const ws: FakeWorkspace = {
    api: vaultApi,
    inserted: [],
    errors: [],
    items: [],
    confirms: [],
    note: { path: NOTE, content: "" },
    vault: "/vault",
    refusal: null,
    vaultPath: () => ws.vault,
    currentNote: () => ws.note,
    insertionRefusal: () => ws.refusal,
    insertText: async (path, text) => {
      if (path !== ws.note.path) return "another note";
      if (ws.refusal === null) ws.inserted.push(text);
      return ws.refusal;
    },
    setItems: (items) => (ws.items = items),
    showError: (text) => ws.errors.push(text),
    confirm: async (request) => {
      ws.confirms.push(request);
      return answer;
    },
    now: () => new Date(Date.UTC(2026, 4, 1, 9, 30, 12, 345)),
  };
  return ws;
}

let bridge: MockBridge;
let stored: string[];
beforeEach(() => {
  stored = [];
  bridge = installBridge({
    list_attachments: () => stored.map((name) => info(name)),
    import_attachment: (args) => {
      const name = String(args.sourcePath).split("/").pop()!;
      stored.push(name);
      return info(name);
    },
    save_attachment_bytes: (args) => {
      const name = String(args.name);
      stored.push(name);
      return info(name, (args.data as number[]).length);
    },
    delete_attachment: (args) => {
      stored = stored.filter((name) => name !== args.name);
      return null;
    },
  });
});

describe("upload", () => {
  test("each picked file is stored beside the note and referenced in order, then the list reloads", async () => {
    bridge.handlers["plugin:dialog|open"] = () => ["/home/u/chart.png", "/home/u/report.pdf"];
    const ws = workspace();
    await uploadAttachments(ws);
    expect(bridge.calls("plugin:dialog|open")).toEqual([{ options: { directory: false, multiple: true, title: "选择附件" } }]);
    expect(bridge.calls("import_attachment")).toEqual([
      { notePath: NOTE, sourcePath: "/home/u/chart.png" },
      { notePath: NOTE, sourcePath: "/home/u/report.pdf" },
    ]);
    expect(ws.inserted).toEqual(["![[chart.png]]", "[report.pdf](./report.pdf)"]);
    expect(ws.items.map((item) => item.name)).toEqual(["chart.png", "report.pdf"]);
    expect(ws.errors).toEqual([]);
  });

  test("the stored name, not the picked one, goes into the reference", async () => {
    bridge.handlers["plugin:dialog|open"] = () => "/home/u/a b?.png";
    bridge.handlers.import_attachment = () => info("a b-.png");
    const ws = workspace();
    await uploadAttachments(ws);
    expect(ws.inserted).toEqual(["![[a b-.png]]"]);
  });

  test("the first failure stops the run; earlier files stay stored and referenced", async () => {
    bridge.handlers["plugin:dialog|open"] = () => ["/u/a.pdf", "/u/missing.pdf", "/u/c.pdf"];
    const importOne = bridge.handlers.import_attachment!;
    bridge.handlers.import_attachment = (args) =>
      String(args.sourcePath).includes("missing") ? Promise.reject("所选附件不存在") : importOne(args);
    const ws = workspace();
    await uploadAttachments(ws);
    expect(bridge.calls("import_attachment")).toHaveLength(2);
    expect(ws.inserted).toEqual(["[a.pdf](./a.pdf)"]);
    expect(ws.errors).toEqual(["所选附件不存在"]);
    expect(ws.items.map((item) => item.name)).toEqual(["a.pdf"]);
  });

  test("a cancelled picker stores nothing and says nothing", async () => {
    bridge.handlers["plugin:dialog|open"] = () => null;
    const ws = workspace();
    await uploadAttachments(ws);
    expect(bridge.calls("import_attachment")).toEqual([]);
    expect(ws.errors).toEqual([]);
  });

  const CONFLICT = "笔记与磁盘版本冲突，请先处理冲突再插入内容";
  test.each([
    ["is left", (ws: FakeWorkspace) => (ws.note = { path: "Notes/other.md", content: "" }), movedAwayMessage("a.pdf")],
    ["stops taking references", (ws: FakeWorkspace) => (ws.refusal = CONFLICT), notReferencedMessage("a.pdf", CONFLICT)],
  ])("a note that %s during the run gets no reference; the file stays and the rest is not stored", async (_, change, message) => {
    bridge.handlers["plugin:dialog|open"] = () => ["/u/a.pdf", "/u/b.pdf"];
    const answer = deferred<AttachmentInfo>();
    bridge.handlers.import_attachment = () => answer.promise;
    const ws = workspace();
    const run = uploadAttachments(ws);
    await vi.waitFor(() => expect(bridge.calls("import_attachment")).toHaveLength(1));
    change(ws);
    answer.resolve(info("a.pdf"));
    await run;
    expect(ws.inserted).toEqual([]);
    expect(ws.errors).toEqual([message]);
    expect(bridge.calls("import_attachment")).toHaveLength(1);
  });
});

describe("a note that takes no reference", () => {
  test.each([
    ["upload", (ws: FakeWorkspace) => uploadAttachments(ws)],
    ["drop", (ws: FakeWorkspace) => saveDroppedFiles(ws, [new File(["1"], "a.png", { type: "image/png" })], "drop")],
  ])("%s: refused before anything is picked or stored", async (_, run) => {
    bridge.handlers["plugin:dialog|open"] = () => ["/u/a.pdf"];
    const ws = workspace();
    ws.refusal = "笔记内容尚未读取，不能插入内容";
    await run(ws);
    expect(bridge.calls("plugin:dialog|open")).toEqual([]);
    expect(stored).toEqual([]);
    expect(ws.errors).toEqual(["笔记内容尚未读取，不能插入内容"]);
  });
});

describe("drop and paste", () => {
  const MB = 1024 * 1024;
  const sized = (name: string, size: number, type = "") => {
    const file = new File(["abc"], name, { type });
    Object.defineProperty(file, "size", { value: size });
    return file;
  };

  test("the file goes to the facade under its own name", async () => {
    const ws = workspace();
    await saveDroppedFiles(ws, [new File([new Uint8Array([0, 127, 255])], "tiny.bin")], "drop");
    expect(bridge.calls("save_attachment_bytes")).toEqual([{ notePath: NOTE, name: "tiny.bin", data: [0, 127, 255] }]);
    expect(ws.inserted).toEqual(["[tiny.bin](./tiny.bin)"]);
  });

  test("two pasted screenshots get the time as their name, the second with 2", async () => {
    const ws = workspace();
    await saveDroppedFiles(ws, [new File(["a"], "image.png", { type: "image/png" }), new File(["b"], "", { type: "image/png" })], "paste");
    expect(bridge.calls("save_attachment_bytes").map((args) => args.name)).toEqual([
      "Pasted image 2026-05-01T09-30-12-345Z.png",
      "Pasted image 2026-05-01T09-30-12-345Z 2.png",
    ]);
    expect(ws.inserted).toEqual(["![[Pasted image 2026-05-01T09-30-12-345Z.png]]", "![[Pasted image 2026-05-01T09-30-12-345Z 2.png]]"]);
  });

  test("a file over 20 MB stops the run before its bytes are read; exactly 20 MB is taken", async () => {
    const ws = workspace();
    const big = sized("big.mov", 20 * MB + 1);
    const read = vi.spyOn(big, "arrayBuffer");
    await saveDroppedFiles(ws, [sized("limit.bin", 20 * MB), big, sized("third.txt", 1)], "drop");
    expect(read).not.toHaveBeenCalled();
    expect(bridge.calls("save_attachment_bytes").map((args) => args.name)).toEqual(["limit.bin"]);
    expect(ws.inserted).toEqual(["[limit.bin](./limit.bin)"]);
    expect(ws.errors).toEqual(["Error: 附件 big.mov 超过拖放 20 MB 限制，请使用附件面板上传"]);
    expect(ws.items.map((item) => item.name)).toEqual(["limit.bin"]);
  });

  test("an oversized file without a name is named by its place", async () => {
    const ws = workspace();
    await saveDroppedFiles(ws, [sized("", 1), sized("", 21 * MB)], "drop");
    expect(ws.errors).toEqual(["Error: 附件 2 超过拖放 20 MB 限制，请使用附件面板上传"]);
  });

  test("the back end's refusal shows as its plain text", async () => {
    bridge.handlers.save_attachment_bytes = () => Promise.reject("拖放或剪贴板附件超过 20 MB 限制，请使用附件面板上传");
    const ws = workspace();
    await saveDroppedFiles(ws, [new File(["x"], "x.txt")], "drop");
    expect(ws.errors).toEqual(["拖放或剪贴板附件超过 20 MB 限制，请使用附件面板上传"]);
    expect(ws.inserted).toEqual([]);
  });
});

describe("delete", () => {
  test("a file the note mentions gets the referenced warning; confirmed, it is deleted and the list reloads", async () => {
    stored = ["chart.png", "data.csv"];
    const ws = workspace(true);
    ws.note = { path: NOTE, content: "Look: ![[chart.png]]" };
    await confirmDeleteAttachment(ws, info("chart.png"));
    expect(ws.confirms[0]!.message).toBe("附件“chart.png”仍被当前笔记引用，删除后引用将失效。");
    expect(bridge.calls("delete_attachment")).toEqual([{ notePath: NOTE, name: "chart.png" }]);
    expect(ws.items.map((item) => item.name)).toEqual(["data.csv"]);
  });

  test("declined, nothing is deleted", async () => {
    const ws = workspace(false);
    await confirmDeleteAttachment(ws, info("data.csv"));
    expect(ws.confirms[0]!.message).toBe("删除附件“data.csv”？");
    expect(bridge.calls("delete_attachment")).toEqual([]);
  });

  test("a failed deletion shows the back end's text", async () => {
    bridge.handlers.delete_attachment = () => Promise.reject("附件不存在");
    const ws = workspace(true);
    await confirmDeleteAttachment(ws, info("gone.txt"));
    expect(ws.errors).toEqual(["附件不存在"]);
  });
});

describe("the list", () => {
  test("a failed listing shows an empty list and no message", async () => {
    bridge.handlers.list_attachments = () => Promise.reject("笔记目录不存在");
    const ws = workspace();
    ws.items = [info("old.txt")];
    await refreshAttachments(ws);
    expect(ws.items).toEqual([]);
    expect(ws.errors).toEqual([]);
  });

  test("an answer for a note that is no longer current is dropped", async () => {
    const answer = deferred<AttachmentInfo[]>();
    bridge.handlers.list_attachments = () => answer.promise;
    const ws = workspace();
    const run = refreshAttachments(ws);
    ws.note = { path: "Notes/other.md", content: "" };
    answer.resolve([info("plan-only.txt")]);
    await run;
    expect(ws.items).toEqual([]);
  });

  test("without a vault nothing is listed", async () => {
    const ws = workspace();
    ws.vault = null;
    await refreshAttachments(ws);
    expect(bridge.calls("list_attachments")).toEqual([]);
  });
});
