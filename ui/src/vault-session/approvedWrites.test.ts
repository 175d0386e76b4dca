// Approved whole-note writes (the agent's) on the in-memory vault: they take
// the road of an edit, with the note's pending edits first, a check against
// the disk text the page saw, conflicts to the banner, the open note showing
// the new text, and typing, renames, note switches and closing around them.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CLOSE_WAIT_MS } from "./session";
import { setup } from "../test/sessionFixture";

type Page = ReturnType<typeof setup>;

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

const files = {
  "A.md": "# A\n\nalpha\n",
  "B.md": "---\ntags:\n  - x\n---\nbeta",
};

type Settled = { written?: string; failed?: string };

/** Starts an approved write; answers a promise that settles with the path or the failure's message. */
function approve(page: Page, path: string, mode: "create" | "append" | "replace", content: string): Promise<Settled> {
  return page.session.writeApproved({ path, mode, content }).then(
    (written) => ({ written }),
    (error: unknown) => ({ failed: error instanceof Error ? error.message : String(error) }),
  );
}

const shown = (page: Page) => page.session.currentNote()!.content;

describe("a write of the open note", () => {
  it("typing done while the approval was asked is written first, the append goes after it, and the editor shows it", async () => {
    const page = setup(files);
    await page.open("A.md");
    page.typeAtEnd(" typed");
    const result = await approve(page, "A.md", "append", "\nmore");
    expect(result).toEqual({ written: "A.md" });
    expect(page.vault.trace(["writeChecked"])).toEqual(["writeChecked A.md", "writeChecked A.md"]);
    expect(page.vault.callsOf("writeChecked")[0]!.args[1]).toBe("# A\n\nalpha typed\n");
    expect(page.vault.text("A.md")).toBe("# A\n\nalpha typed\n\nmore");
    expect(shown(page)).toBe("alpha typed\n\nmore");
    expect(page.state()).toMatchObject({ saveState: "saved", readOnly: false });
    expect(page.vault.backups.size).toBe(0);
  });

  it("a replace shows at once, and typing while it is written builds on it", async () => {
    const page = setup(files);
    await page.open("A.md");
    page.vault.hold("writeChecked");
    const result = approve(page, "A.md", "replace", "# A\n\nnew body\n");
    await vi.advanceTimersByTimeAsync(0);
    expect(shown(page)).toBe("new body");
    page.typeAtEnd(" and more");
    page.vault.release("writeChecked");
    expect(await result).toEqual({ written: "A.md" });
    await page.pause();
    expect(page.vault.text("A.md")).toBe("# A\n\nnew body and more\n");
  });

  it("an outside change is never written over: the write becomes the conflict's local version", async () => {
    const page = setup(files);
    await page.open("A.md");
    page.vault.put("A.md", "# A\n\noutside\n");
    const result = await approve(page, "A.md", "append", "\nmore");
    expect(result.failed).toContain("在磁盘上已被其他程序修改");
    expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");
    expect(page.state().activeConflict).toMatchObject({ diskContent: "# A\n\noutside\n", local: { content: "alpha\n\nmore" } });
    expect(page.vault.backups.get("A.md")?.content).toBe("# A\n\nalpha\n\nmore");
  });

  it("a create on the open note is refused, as the note is there", async () => {
    const page = setup({});
    await page.open();
    const path = page.state().activePath;
    expect(await approve(page, path, "create", "x")).toEqual({ failed: `文件已存在：${path}` });
    expect(page.vault.files.size).toBe(0);
  });

  it("a failed write keeps the approved text in its recovery copy and in the retry banner", async () => {
    const page = setup(files);
    await page.open("A.md");
    page.vault.failing.set("writeChecked", "磁盘已满");
    expect(await approve(page, "A.md", "replace", "new")).toEqual({ failed: "磁盘已满" });
    expect(page.vault.backups.get("A.md")?.content).toBe("new");
    expect(page.state()).toMatchObject({ saveState: "error", errorText: "磁盘已满", failedSave: { content: "new" } });
  });
});

describe("a write of another note", () => {
  it("appends to the exact disk text, leaves the open note editable and reloads the lists", async () => {
    const page = setup(files);
    await page.open("A.md");
    page.typeAtEnd(" typed");
    page.vault.calls.length = 0;
    expect(await approve(page, "B.md", "append", "\nmore")).toEqual({ written: "B.md" });
    expect(page.vault.text("B.md")).toBe("---\ntags:\n  - x\n---\nbeta\nmore");
    expect(page.vault.text("A.md")).toBe("# A\n\nalpha typed\n");
    expect(page.vault.trace(["writeChecked", "list"])).toEqual(["writeChecked B.md", "writeChecked A.md", "list"]);
    expect(page.state()).toMatchObject({ activePath: "A.md", readOnly: false });
    expect(shown(page)).toBe("alpha typed");
  });

  it("an append to a note that ends without a line feed continues on its last line", async () => {
    const page = setup({ ...files, "C.md": "old" });
    await page.open("A.md");
    await approve(page, "C.md", "append", "more");
    expect(page.vault.text("C.md")).toBe("oldmore");
  });

  it("creates a new note, which the reloaded list then holds", async () => {
    const page = setup(files);
    await page.open("A.md");
    expect(await approve(page, "Notes/C.md", "create", "# C")).toEqual({ written: "Notes/C.md" });
    expect(page.vault.text("Notes/C.md")).toBe("# C");
    expect(page.state().notes.map((note) => note.path)).toContain("Notes/C.md");
    expect(page.state().activePath).toBe("A.md");
  });

  it("a create over a note that appeared meanwhile is not written and goes to the conflict", async () => {
    const page = setup(files);
    await page.open("A.md");
    page.vault.put("C.md", "theirs");
    expect((await approve(page, "C.md", "create", "mine")).failed).toContain("在磁盘上已被其他程序修改");
    expect(page.vault.text("C.md")).toBe("theirs");
    expect(page.state().activeConflict).toMatchObject({ diskContent: "theirs", local: { path: "C.md" } });
  });

  it("a replace of a note changed since the page last read it is not written", async () => {
    const page = setup(files);
    await page.open("B.md");
    await page.session.openNote("A.md");
    page.vault.put("B.md", "changed outside");
    expect((await approve(page, "B.md", "replace", "new")).failed).toContain("在磁盘上已被其他程序修改");
    expect(page.vault.text("B.md")).toBe("changed outside");
  });

  it("a replace of a note the page never read is written", async () => {
    const page = setup(files);
    await page.open("A.md");
    expect(await approve(page, "B.md", "replace", "new")).toEqual({ written: "B.md" });
    expect(page.vault.text("B.md")).toBe("new");
  });

  it("a note with an open conflict is left to it", async () => {
    const page = setup(files);
    await page.open("A.md");
    page.vault.put("A.md", "# A\n\noutside\n");
    page.typeAtEnd(" mine");
    await page.pause();
    await page.session.openNote("B.md");
    expect((await approve(page, "A.md", "replace", "new")).failed).toContain("有尚未处理的冲突");
    expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");
  });

  it("a note opened while its text is read for the write shows the written text, and typing goes on from it", async () => {
    const page = setup(files);
    await page.open("A.md");
    page.vault.hold("readSnapshot");
    const result = approve(page, "B.md", "append", "\nmore");
    const opening = page.session.openNote("B.md");
    await vi.advanceTimersByTimeAsync(0);
    page.vault.release("readSnapshot");
    await opening;
    page.typeAtEnd(" typed");
    expect(await result).toEqual({ written: "B.md" });
    await page.pause();
    expect(page.vault.text("B.md")).toBe('---\ntags: ["x"]\n---\n\nbeta\nmore typed');
    expect(shown(page)).toBe("beta\nmore typed");
  });
});

describe("around an approved write", () => {
  it("a note renamed before the write is not re-created under its old name", async () => {
    const page = setup(files);
    await page.open("A.md");
    await page.session.commitTitle("Better");
    expect(await approve(page, "A.md", "append", "more")).toEqual({ failed: "目标不存在" });
    expect(page.vault.text("A.md")).toBeUndefined();
    expect(page.vault.text("Better.md")).toBe("# Better\n\nalpha\n");
  });

  it("a rename started while the write waits runs after it, and the note keeps the written text", async () => {
    const page = setup(files);
    await page.open("A.md");
    page.vault.hold("writeChecked");
    const result = approve(page, "A.md", "append", "more");
    await vi.advanceTimersByTimeAsync(0);
    const commit = page.session.commitTitle("Better");
    page.vault.release("writeChecked");
    expect(await result).toEqual({ written: "A.md" });
    await commit;
    expect(page.vault.text("Better.md")).toBe("# Better\n\nalpha\nmore\n");
    expect(page.vault.text("A.md")).toBeUndefined();
  });

  it("switching notes while the write waits reads the other note after it, and coming back shows the text", async () => {
    const page = setup(files);
    await page.open("A.md");
    page.vault.hold("writeChecked");
    const result = approve(page, "A.md", "replace", "# A\n\nnew\n");
    await vi.advanceTimersByTimeAsync(0);
    const leave = page.session.openNote("B.md");
    await vi.advanceTimersByTimeAsync(0);
    page.vault.release("writeChecked");
    await Promise.all([result, leave]);
    expect(page.vault.trace(["writeChecked", "readSnapshot"]).slice(-2)).toEqual(["writeChecked A.md", "readSnapshot B.md"]);
    await page.session.openNote("A.md");
    expect(shown(page)).toBe("new");
  });

  it("closing while the write hangs keeps the approved text in a copy that the next start offers", async () => {
    const page = setup(files);
    page.session.start();
    await page.open("A.md");
    page.vault.hold("writeChecked");
    void approve(page, "A.md", "replace", "# A\n\napproved\n");
    await vi.advanceTimersByTimeAsync(0);
    const closing = page.close();
    await vi.advanceTimersByTimeAsync(CLOSE_WAIT_MS);
    await closing;
    page.session.stop();
    expect(page.vault.text("A.md")).toBe("# A\n\nalpha\n");

    const restarted = setup(undefined, page.vault);
    await restarted.open("A.md");
    expect(restarted.offerOf("A.md")).toMatchObject({ path: "A.md", content: "# A\n\napproved\n" });
  });

  it("without a vault nothing is written", async () => {
    const page = setup(files);
    expect(await approve(page, "A.md", "replace", "x")).toEqual({ failed: "尚未选择 Vault" });
    expect(page.vault.calls).toHaveLength(0);
  });
});
