import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { POLL_INTERVAL_MS, sameListing } from "./outsideChangePoll";
import { readRecent } from "./recentNotes";
import { CLOSE_WAIT_MS } from "./session";
import { idle, setup } from "../test/sessionFixture";
import type { MemoryVault } from "../test/memoryVault";
import { deferred } from "../test/mockBridge";
import { TAG_REFUSED } from "./texts";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("autosave", () => {
  it("writes once, a pause after the last keystroke, through a recovery copy", async () => {
    const { vault, open, type, state } = setup();
    await open("A.md");
    vault.calls.length = 0;

    type("one");
    await vi.advanceTimersByTimeAsync(200);
    type("one two");
    await vi.advanceTimersByTimeAsync(200);
    type("one two three");
    expect(state().saveState).toBe("saving");
    await vi.advanceTimersByTimeAsync(499);
    expect(vault.callsOf("writeChecked")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await idle();

    expect(vault.trace(["saveBackup", "writeChecked", "clearBackup", "listEntries"])).toEqual([
      "saveBackup A.md",
      "writeChecked A.md",
      "clearBackup A.md",
      "listEntries",
    ]);
    expect(vault.text("A.md")).toBe("# A\n\none two three\n");
    expect(vault.backups.size).toBe(0);
    expect(state().saveState).toBe("saved");
  });

  it("keeps separate pauses for notes edited one after the other", async () => {
    const { vault, session, open, type } = setup();
    await open("B.md");
    await session.openNote("A.md");
    vault.calls.length = 0;
    type("a1");
    await vi.advanceTimersByTimeAsync(300);
    const b = session.getState().notes.find((note) => note.path === "B.md")!;
    session.scheduleSave({ ...b, content: "b1" });
    await vi.advanceTimersByTimeAsync(200);
    await idle();
    expect(vault.callsOf("writeChecked").map((call) => call.args[0])).toEqual(["A.md"]);
    await vi.advanceTimersByTimeAsync(300);
    await idle();
    expect(vault.callsOf("writeChecked").map((call) => call.args[0])).toEqual(["A.md", "B.md"]);
  });

  it("writes the first note before reading the second when switching inside the pause", async () => {
    const { vault, session, open, type } = setup();
    await open("A.md");
    const seen = vault.files.get("A.md")!.modifiedAt;
    vault.calls.length = 0;
    type("edited");
    await vi.advanceTimersByTimeAsync(100);
    await session.openNote("B.md");
    await idle();

    expect(vault.trace(["writeChecked", "readSnapshot"])).toEqual(["writeChecked A.md", "readSnapshot B.md"]);
    expect(vault.callsOf("writeChecked")[0]!.args[2]).toBe(seen);
    expect(vault.text("A.md")).toBe("# A\n\nedited\n");
    expect(session.getState().activePath).toBe("B.md");
  });

  it("keeps an edit waiting for its pause when the current note is opened again", async () => {
    const { vault, session, open, type } = setup();
    await open("A.md");
    type("fresh words");
    await session.openNote("A.md");
    await idle();
    expect(vault.text("A.md")).toBe("# A\n\nfresh words\n");
    expect(session.currentNote()!.content).toBe("fresh words");
  });

  it("changes nothing on disk while no vault is open, and says the edit is not stored", async () => {
    const { vault, session, type } = setup();
    expect(session.getState().saveState).toBe("saved");
    type("in memory");
    await vi.advanceTimersByTimeAsync(1000);
    expect(vault.calls).toHaveLength(0);
    expect(session.currentNote()!.content).toBe("in memory");
    expect(session.getState().saveState).toBe("unstored");
    await session.openNote("Larkpen Notes/Product ideas.md");
    expect(session.getState().activePath).toBe("Larkpen Notes/Daily/2026-08-27.md");
  });
});

describe("conflicts", () => {
  async function conflicted() {
    const ctx = setup();
    await ctx.open("A.md");
    ctx.vault.put("A.md", "# A\n\nchanged outside\n");
    ctx.type("mine");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    return ctx;
  }

  it("writes nothing and shows the disk text against the local text", async () => {
    const { vault, state } = await conflicted();
    expect(vault.text("A.md")).toBe("# A\n\nchanged outside\n");
    expect(state().activeConflict).toMatchObject({ diskContent: "# A\n\nchanged outside\n", local: { content: "mine" } });
    expect(state().saveState).toBe("error");
    expect(vault.backups.get("A.md")!.content).toBe("# A\n\nmine\n");
  });

  it("sends further edits only to the conflict at once and to the recovery copy after a pause", async () => {
    const { vault, type, state } = await conflicted();
    vault.calls.length = 0;
    type("mine 2");
    expect(state().activeConflict!.local.content).toBe("mine 2");
    await vi.advanceTimersByTimeAsync(200);
    type("mine 3");
    expect(state().activeConflict!.local.content).toBe("mine 3");
    await vi.advanceTimersByTimeAsync(499);
    expect(vault.callsOf("saveBackup")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await idle();
    expect(vault.callsOf("writeChecked")).toHaveLength(0);
    expect(vault.callsOf("saveBackup").map((call) => call.args[1])).toEqual(["# A\n\nmine 3\n"]);
    expect(vault.backups.get("A.md")!.content).toBe("# A\n\nmine 3\n");
    expect(vault.text("A.md")).toBe("# A\n\nchanged outside\n");
  });

  it("reports a failing recovery copy during a conflict and keeps saving other notes", async () => {
    const { vault, session, type, state } = await conflicted();
    vault.failing.set("saveBackup", "磁盘已满");
    type("lost?");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    expect(state().errorText).toBe("磁盘已满");
    expect(state().activeConflict).not.toBeNull();
    vault.failing.clear();
    await session.openNote("B.md");
    type("b saved");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    expect(vault.text("B.md")).toBe("# B\n\nb saved\n");
  });

  it("reload from disk takes the disk version and lets the next edit save", async () => {
    const { vault, session, type, state } = await conflicted();
    await session.reloadFromDisk();
    await idle();
    expect(state().activeConflict).toBeNull();
    expect(state().saveState).toBe("saved");
    expect(session.currentNote()!.content).toBe("changed outside");
    expect(vault.backups.has("A.md")).toBe(false);
    type("after reload");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    expect(vault.text("A.md")).toBe("# A\n\nafter reload\n");
  });

  it("keep a copy creates the copy beside the note and opens it; the note keeps the disk text", async () => {
    const ctx = setup({ "Ideas/Ideas.md": "# Ideas\n\nold\n" });
    await ctx.open("Ideas/Ideas.md");
    ctx.vault.put("Ideas/Ideas.md", "# Ideas\n\nnew on disk\n");
    ctx.type("local text");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    await ctx.session.keepLocalCopy();
    await idle();
    expect(ctx.vault.callsOf("createNote")[0]!.args.slice(0, 2)).toEqual(["Ideas", "Ideas - 本地副本"]);
    expect(ctx.vault.text("Ideas/Ideas - 本地副本.md")).toBe("# Ideas\n\nlocal text\n");
    expect(ctx.vault.text("Ideas/Ideas.md")).toBe("# Ideas\n\nnew on disk\n");
    expect(ctx.state().activePath).toBe("Ideas/Ideas - 本地副本.md");
    expect(ctx.state().activeConflict).toBeNull();
    expect(ctx.vault.backups.size).toBe(0);
  });

  it.each([
    [false, "# A\n\nchanged outside\n", true],
    [true, "# A\n\nmine\n", false],
  ])("overwrite confirmed=%s leaves %j on disk", async (answer, onDisk, stillOpen) => {
    const { vault, session, confirm, state } = await conflicted();
    const seen = vault.files.get("A.md")!.modifiedAt;
    confirm.mockResolvedValueOnce(answer);
    await session.overwriteDisk();
    await idle();
    expect(confirm).toHaveBeenCalledWith(expect.objectContaining({ title: "覆盖磁盘版本？", danger: true, detail: "A.md" }));
    expect(vault.text("A.md")).toBe(onDisk);
    expect(state().activeConflict !== null).toBe(stillOpen);
    // The write is checked against the disk text the user was shown.
    if (answer) expect(vault.callsOf("writeChecked").at(-1)!.args.slice(2)).toEqual([seen, false]);
  });

  it("does not let an edit still waiting for its pause undo the disk version the user took", async () => {
    const { vault, session, open, type, state } = setup();
    await open("A.md");
    vault.put("A.md", "# A\n\noutside\n");
    vault.hold("writeChecked");
    type("v1");
    await vi.advanceTimersByTimeAsync(500);
    type("v2"); // waits for its pause while the first write is answered
    vault.release("writeChecked");
    await idle();
    expect(state().activeConflict).not.toBeNull();
    await session.reloadFromDisk();
    await vi.advanceTimersByTimeAsync(2000);
    await idle();
    expect(vault.text("A.md")).toBe("# A\n\noutside\n");
    expect(state().activeConflict).toBeNull();
  });

  it("compares a conflicted note's edit with its own disk text, not another note's", async () => {
    const { vault, session, open, type, state } = setup();
    await open("A.md");
    vault.put("A.md", "# A\n\nA outside\n");
    type("a local");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    const conflictedA = state().activeConflict!.local;
    await session.openNote("B.md");
    vault.put("B.md", "# B\n\nB outside\n");
    type("b local");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    expect(state().activeConflict!.diskContent).toBe("# B\n\nB outside\n");
    session.scheduleSave({ ...conflictedA, content: "a again" }); // voice input into a note no longer current
    await idle();
    expect(state().activeConflict).toMatchObject({ diskContent: "# A\n\nA outside\n", local: { content: "a again" } });
    expect(vault.text("A.md")).toBe("# A\n\nA outside\n");
  });

  it("keeps the conflict when a resolution fails", async () => {
    const { vault, session, state } = await conflicted();
    vault.failing.set("readSnapshot", "读取失败");
    await session.reloadFromDisk();
    expect(state().errorText).toBe("读取失败");
    expect(state().activeConflict).not.toBeNull();
  });
});

describe("failed saves", () => {
  it("keeps the text and its copy, and the retry saves it", async () => {
    const { vault, session, open, type, state } = setup();
    await open("A.md");
    vault.failing.set("writeChecked", "权限不足");
    type("keep me");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    expect(state().failedSave!.content).toBe("keep me");
    expect(state().saveState).toBe("error");
    expect(state().errorText).toBe("权限不足");
    expect(vault.backups.get("A.md")!.content).toBe("# A\n\nkeep me\n");

    vault.failing.clear();
    session.retryFailedSave();
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    expect(vault.text("A.md")).toBe("# A\n\nkeep me\n");
    expect(state().failedSave).toBeNull();
    expect(vault.backups.size).toBe(0);
  });

  it("retries with an edit made after the failure rather than the older text", async () => {
    const { vault, session, open, type } = setup();
    await open("A.md");
    vault.failing.set("writeChecked", "权限不足");
    type("v1");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    vault.failing.clear();
    type("v2");
    session.retryFailedSave();
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    expect(vault.text("A.md")).toBe("# A\n\nv2\n");
  });

  it("never lets the chain fail: a later write of another note still runs, and the failed one is written after it", async () => {
    const { vault, session, open, type } = setup();
    await open("A.md");
    vault.failing.set("writeChecked", "坏了");
    type("x");
    await session.flushAll();
    expect(vault.text("A.md")).toBe("# A\n\nalpha\n");
    vault.failing.clear();
    const b = { ...session.currentNote()!, path: "B.md" };
    await session.openNote("B.md");
    session.scheduleSave({ ...b, content: "ok" });
    await expect(session.flushAll()).resolves.toBeUndefined();
    await idle();
    expect(vault.text("B.md")).toBe("# A\n\nok\n");
    expect(vault.text("A.md")).toBe("# A\n\nx\n");
  });
});

describe("recovery copies", () => {
  function withCopies() {
    const ctx = setup();
    ctx.vault.backups.set("B.md", { vaultPath: "/v", path: "B.md", content: "# B\n\nolder", updatedAt: 5, tooLarge: false });
    ctx.vault.backups.set("A.md", { vaultPath: "/v", path: "A.md", content: "# A\n\nnewer", updatedAt: 9, tooLarge: false });
    return ctx;
  }

  const offered = (state: () => { offeredRecoveries: { path: string }[] }) => state().offeredRecoveries.map((offer) => offer.path);

  it("offers every copy at load, newest first, and each goes alone when it is discarded", async () => {
    const { vault, session, open, state, confirm } = withCopies();
    await open("A.md");
    expect(offered(state)).toEqual(["A.md", "B.md"]);
    await session.discardRecovery("A.md");
    expect(confirm).toHaveBeenCalledWith(expect.objectContaining({ title: "丢弃恢复备份？", detail: "A.md" }));
    expect(offered(state)).toEqual(["B.md"]);
    expect([...vault.backups.keys()]).toEqual(["B.md"]);
    await session.reloadVault();
    await idle();
    expect(offered(state)).toEqual(["B.md"]);
  });

  it("keeps the offer when the discard is declined", async () => {
    const { vault, session, open, state, confirm } = withCopies();
    await open("A.md");
    confirm.mockResolvedValueOnce(false);
    await session.discardRecovery("A.md");
    expect(offered(state)).toEqual(["A.md", "B.md"]);
    expect(vault.backups.has("A.md")).toBe(true);
  });

  it("offers each copy with its note's disk text to compare with", async () => {
    const { open, state } = withCopies();
    await open("A.md");
    expect(state().offeredRecoveries).toMatchObject([
      { path: "A.md", content: "# A\n\nnewer", diskContent: "# A\n\nalpha\n" },
      { path: "B.md", content: "# B\n\nolder", diskContent: "# B\n\nbeta\n" },
    ]);
  });

  it("names a copy too large to restore among the others, and lets its offer go without touching its file", async () => {
    const { vault, session, open, state, confirm } = withCopies();
    vault.backups.set("Huge.md", { vaultPath: "/v", path: "Huge.md", content: "", updatedAt: 7, tooLarge: true });
    await open("A.md");
    expect(offered(state)).toEqual(["A.md", "Huge.md", "B.md"]);
    await session.restoreRecovery("Huge.md");
    await session.discardRecovery("Huge.md");
    expect(confirm).not.toHaveBeenCalled();
    expect(vault.callsOf("writeChecked")).toHaveLength(0);
    session.dismissRecovery("Huge.md");
    expect(offered(state)).toEqual(["A.md", "B.md"]);
    expect(vault.backups.has("Huge.md")).toBe(true);
    expect(vault.callsOf("clearBackup")).toHaveLength(0);
  });

  it("restores into the opened note and saves it when the note is unchanged since the copy's text", async () => {
    const { vault, session, open, state } = withCopies();
    const base = { "A.md": vault.files.get("A.md")!.modifiedAt };
    localStorage.setItem(`larkpen-recovery-base:${vault.vault.path}`, JSON.stringify(base));
    await open("A.md");
    await session.restoreRecovery("A.md");
    expect(session.currentNote()!.content).toBe("newer");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    expect(vault.text("A.md")).toBe("# A\n\nnewer\n");
    expect(offered(state)).toEqual(["B.md"]);
  });

  it("restoring a copy whose base is not known meets the conflict view; nothing is written", async () => {
    const { vault, session, open, state } = withCopies();
    vault.backups.delete("A.md");
    await open("A.md");
    expect(offered(state)).toEqual(["B.md"]);
    await session.restoreRecovery("B.md");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    expect(vault.callsOf("writeChecked")).toHaveLength(0);
    expect(state().activeConflict).toMatchObject({ local: { content: "older" }, diskContent: "# B\n\nbeta\n" });
    expect(state().activePath).toBe("B.md");
    expect(vault.text("B.md")).toBe("# B\n\nbeta\n");
  });

  it("restores a copy whose note is gone as a new note named after the path", async () => {
    const { vault, session, open, state } = setup();
    vault.backups.set("Gone/Lost idea.md", { vaultPath: "/v", path: "Gone/Lost idea.md", content: "text", updatedAt: 1, tooLarge: false });
    await open("A.md");
    await session.restoreRecovery("Gone/Lost idea.md");
    expect(state().notes[0]).toMatchObject({ path: "Gone/Lost idea.md", title: "Lost idea", content: "text" });
    await session.flushAll();
    expect(vault.text("Gone/Lost idea.md")).toBe("text");
  });
});

describe("outside-change poll", () => {
  it("flags a change made outside but never the page's own saves", async () => {
    const { vault, session, open, type, state } = setup();
    session.start();
    await open("A.md");
    type("own edit");
    for (let i = 0; i < 5; i++) await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    await idle();
    expect(vault.text("A.md")).toBe("# A\n\nown edit\n");
    expect(state().externalChange).toBe(false);

    vault.put("B.md", "changed by another program");
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    await idle();
    expect(state().externalChange).toBe(true);
    await session.reloadVault();
    expect(state().externalChange).toBe(false);
    session.stop();
  });

  it("ignores a listing taken while a write of the page was landing", async () => {
    const { vault, session, open, type, state } = setup();
    session.start();
    await open("A.md");
    vault.hold("listEntries");
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS); // poll waits on the held listing
    type("own");
    await vi.advanceTimersByTimeAsync(500);
    vault.release("listEntries");
    await idle();
    expect(vault.text("A.md")).toBe("# A\n\nown\n");
    expect(state().externalChange).toBe(false);
    session.stop();
  });

  it("raises nothing for an empty listing or a failed one", async () => {
    const { vault, session, open, state } = setup({});
    session.start();
    await open();
    vault.put("New.md", "x");
    vault.failing.set("listEntries", "失败");
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    vault.failing.clear();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    await idle();
    expect(state().externalChange).toBe(false);
    expect(state().errorText).toBe("");
    session.stop();
  });

  const entry = (path: string, updatedAt: number, isDirectory = false) => ({
    path,
    name: path.slice(path.lastIndexOf("/") + 1),
    isDirectory,
    updatedAt,
  });
  const listing = [entry("a", 0, true), entry("a/b.md", 12)];
  it.each([
    ["the same entries", [entry("a", 0, true), entry("a/b.md", 12)], true],
    ["both empty", [], true],
    ["a changed time", [entry("a", 0, true), entry("a/b.md", 13)], false],
    ["a changed kind", [entry("a", 0, true), entry("a/b.md", 12, true)], false],
    ["another order", [entry("a/b.md", 12), entry("a", 0, true)], false],
    ["an entry more", [...listing, entry("c.md", 1)], false],
    ["an entry less", [entry("a", 0, true)], false],
  ])("compares listings entry by entry: %s", (_name, other, same) => {
    expect(sameListing(other.length === 0 ? [] : listing, other)).toBe(same);
  });

  it("changes no state for a listing equal to the one shown", async () => {
    const { session, open, state } = setup();
    session.start();
    await open("A.md");
    const shown = state().entries;
    const notified = vi.fn();
    const unsubscribe = session.subscribe(notified);
    for (let i = 0; i < 3; i++) await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    await idle();
    expect(notified).not.toHaveBeenCalled();
    unsubscribe();
    await session.reloadVault();
    expect(state().entries).toBe(shown);
    session.stop();
  });

  it("raises nothing for a listing that answers while a vault loads", async () => {
    const { vault, session, open } = setup();
    session.start();
    await open("A.md");
    const flags: boolean[] = [];
    session.subscribe(() => flags.push(session.getState().externalChange));
    vault.hold("listEntries");
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS); // the poll waits on the held listing
    const loading = session.loadVault({ name: "other", path: "/home/u/other" });
    vault.put("Other.md", "another vault's note");
    vault.release("listEntries");
    await loading;
    await idle();
    expect(flags).not.toContain(true);
    expect(session.getState().entries.map((e) => e.path)).toContain("Other.md");
    session.stop();
  });
});

describe("the load's progress", () => {
  it("shows while a listing runs, until the newest load's listing is in", async () => {
    const { vault, session, open, state } = setup();
    await open("A.md");
    expect(state().loading).toBe(false);
    vault.hold("list");
    const first = session.loadVault(vault.vault);
    expect(state().loading).toBe(true);
    vault.release("list");
    vault.hold("listEntries");
    const second = session.loadVault(vault.vault);
    await first;
    await idle();
    expect(state().loading).toBe(true);
    vault.release("listEntries");
    await second;
    expect(state().loading).toBe(false);
  });

  it("ends with a failed listing", async () => {
    const { vault, session, state } = setup();
    vault.failing.set("listEntries", "失败");
    await expect(session.loadVault(vault.vault)).rejects.toBe("失败");
    expect(state().loading).toBe(false);
  });
});

describe("closing the window", () => {
  it("writes a pending edit before the window goes", async () => {
    const { vault, session, open, type, close } = setup();
    session.start();
    await open("A.md");
    type("last words");
    await close();
    expect(vault.text("A.md")).toBe("# A\n\nlast words\n");
    session.stop();
  });

  it("closes after a bounded wait when a write hangs; the recovery copy keeps the text", async () => {
    const { vault, session, open, type, close } = setup();
    session.start();
    await open("A.md");
    vault.hold("writeChecked");
    type("unsaved");
    let done = false;
    void close().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(CLOSE_WAIT_MS - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await idle();
    expect(done).toBe(true);
    expect(vault.backups.get("A.md")!.content).toBe("# A\n\nunsaved\n");
    session.stop();
  });

  it("handles closing only once a vault is open", async () => {
    const { session, open } = setup();
    const subscribe = vi.fn(async () => async () => {});
    session.setDeps({ subscribeClose: subscribe });
    session.start();
    expect(subscribe).not.toHaveBeenCalled();
    await open("A.md");
    expect(subscribe).toHaveBeenCalledTimes(1);
    session.stop();
  });
});

describe("loading a vault", () => {
  it("puts a placeholder into an empty vault and writes it only after an edit", async () => {
    const { vault, open, type, state } = setup({});
    await open();
    expect(state().notes).toEqual([
      expect.objectContaining({ path: "Larkpen Notes/未命名笔记.md", title: "未命名笔记", content: "# 未命名笔记\n\n" }),
    ]);
    expect(vault.files.size).toBe(0);
    type("first");
    await vi.advanceTimersByTimeAsync(500);
    await idle();
    expect(vault.text("Larkpen Notes/未命名笔记.md")).toBe("first");
  });

  it("reopening a note whose heading another program removed shows its listed title again", async () => {
    const { vault, session, open, state } = setup({ "Note.md": "# Heading\n\nbody\n", "Other.md": "# Other\n" });
    await open("Note.md");
    expect(session.currentNote()!.title).toBe("Heading");
    await session.openNote("Other.md");
    vault.put("Note.md", "body only\n");
    await session.openNote("Note.md");
    expect(state().activePath).toBe("Note.md");
    expect(session.currentNote()).toMatchObject({ title: "Note", content: "body only\n" });
  });

  it("opens the remembered note, or the newest when it is gone", async () => {
    const { vault, session, open, state } = setup();
    localStorage.setItem(`larkpen-last-note:${vault.vault.path}`, "A.md");
    await open();
    expect(state().activePath).toBe("A.md");
    localStorage.setItem(`larkpen-last-note:${vault.vault.path}`, "Gone.md");
    await session.loadVault(vault.vault);
    expect(state().activePath).toBe("B.md");
  });

  it("keeps 20 recent paths in storage, the latest first", async () => {
    const files: Record<string, string> = {};
    for (let i = 0; i < 25; i++) files[`n${i}.md`] = `# n${i}`;
    const { vault, session, open, state } = setup(files);
    await open("n0.md");
    for (let i = 1; i < 25; i++) await session.openNote(`n${i}.md`);
    const stored = JSON.parse(localStorage.getItem(`larkpen-recent:${vault.vault.path}`)!);
    expect(stored).toHaveLength(20);
    expect(stored[0]).toBe("n24.md");
    expect(state().recentPaths[0]).toBe("n24.md");
  });

  it("reads unreadable recent storage as an empty list", async () => {
    const { vault } = setup();
    localStorage.setItem(`larkpen-recent:${vault.vault.path}`, "{not json");
    expect(readRecent(localStorage, vault.vault.path)).toEqual([]);
  });

  it("passes a failing listing to the caller and keeps the notes", async () => {
    const { vault, session, state } = setup();
    vault.failing.set("list", "尚未选择 Vault");
    await expect(session.loadVault(vault.vault)).rejects.toBe("尚未选择 Vault");
    expect(state().notes).toHaveLength(3);
    expect(state().vault).toEqual(vault.vault);
  });

  it("gives a daily note without tags the tag daily and reads it in daily mode", async () => {
    const { open, state } = setup({ "Larkpen Notes/Daily/d.md": "# d\n\n## 09:00\n\nfirst\n\n## 10:00\n\nsecond\n" });
    await open();
    expect(state().notes[0]).toMatchObject({ kind: "daily", content: "second" });
    expect(state().notes[0]!.dailyPrefix).toBe("# d\n\n## 09:00\n\nfirst\n\n## 10:00\n\n");
  });

  it("writes what is pending before choosing another vault; a cancelled picker changes nothing", async () => {
    const { vault, session, open, type, state } = setup();
    await open("A.md");
    type("before switch");
    vault.pickerAnswer = null;
    await session.chooseVault();
    expect(vault.text("A.md")).toBe("# A\n\nbefore switch\n");
    expect(state().activePath).toBe("A.md");
  });
});

describe("titles and tags", () => {
  it.each([
    ["a note without a heading gets its title as the heading", { "Plain.md": "no heading here" }, "Plain.md", "  Plain ", "Plain.md", "# Plain\n\nno heading here\n"],
    ["a heading that differs from the file name names the file", { "a.md": "# Better\n\nbody\n" }, "a.md", "Better", "Better.md", "# Better\n\nbody\n"],
  ])("leaving the title unchanged commits it all the same: %s", async (_what, files, path, text, renamed, written) => {
    const { vault, session, open, state } = setup(files);
    await open(path);
    await session.commitTitle(text);
    await idle();
    expect(vault.trace(["writeChecked", "renameFromTitle"]).slice(-2)).toEqual([`writeChecked ${path}`, `renameFromTitle ${path}`]);
    expect(vault.text(renamed)).toBe(written);
    expect(state().activePath).toBe(renamed);
  });

  it("writes a changed title as the heading, then renames the file after it", async () => {
    const { vault, session, open, state } = setup();
    await open("A.md");
    await session.commitTitle("Better");
    await idle();
    expect(vault.trace(["writeChecked", "renameFromTitle"]).slice(-2)).toEqual([
      "writeChecked A.md",
      "renameFromTitle A.md",
    ]);
    expect(vault.text("Better.md")).toBe("# Better\n\nalpha\n");
    expect(state().activePath).toBe("Better.md");
  });

  it("commits a blank title as Untitled", async () => {
    const { vault, session, open } = setup();
    await open("A.md");
    await session.commitTitle("   ");
    await idle();
    expect(vault.text("Untitled.md")).toBe("# Untitled\n\nalpha\n");
  });

  it("keeps a daily note's file and changes its heading line", async () => {
    const { vault, session, open } = setup({ "Larkpen Notes/Daily/d.md": "# d\n\n## 09:00\n\nentry\n" });
    await open();
    await session.commitTitle("Monday");
    await session.flushAll();
    expect(vault.callsOf("renameFromTitle")).toHaveLength(0);
    expect(vault.text("Larkpen Notes/Daily/d.md")).toBe("# Monday\n\n## 09:00\n\nentry\n");
  });

  it("cleans tags and validates a new one", async () => {
    const { vault, session, open, prompt } = setup();
    await open("A.md");
    session.setTags([" x ", "", "y", "x"]);
    expect(session.currentNote()!.tags).toEqual(["x", "y"]);
    prompt.mockResolvedValueOnce("z");
    await session.addTag();
    const request = (prompt.mock.calls[0] as unknown as [{ validate: (value: string) => string | undefined }])[0];
    expect(request.validate("a b")).toBe(TAG_REFUSED);
    expect(request.validate("a,b")).toBe(TAG_REFUSED);
    expect(request.validate("ok")).toBeUndefined();
    prompt.mockResolvedValueOnce("x");
    await session.addTag();
    expect(session.currentNote()!.tags).toEqual(["x", "y", "z"]);
    await session.flushAll();
    expect(vault.text("A.md")).toBe('---\n\ntags: ["x", "y", "z"]\n---\n\n# A\n\nalpha\n');
  });
});

describe("entry operations", () => {
  function moveFile(vault: MemoryVault, from: string, to: string) {
    const file = vault.files.get(from)!;
    vault.files.delete(from);
    vault.files.set(to, file);
  }

  it("edits typed while a folder moves follow the note to its new path", async () => {
    const { vault, session, open, typeAtEnd, pause } = setup({ "Work/Plan.md": "# Plan\n\nsteps\n" });
    await open("Work/Plan.md");
    const gate = deferred<void>();
    const move = session.changeEntries(
      async () => {
        await gate.promise;
        moveFile(vault, "Work/Plan.md", "Jobs/Plan.md");
        return "Jobs";
      },
      (to) => [{ from: "Work", to }],
    );
    await idle();
    typeAtEnd(" more");
    await pause();
    gate.resolve();
    await move;
    await pause();
    expect(vault.text("Work/Plan.md")).toBeUndefined();
    expect(vault.text("Jobs/Plan.md")).toBe("# Plan\n\nsteps more\n");
  });

  it("edits of a note that is deleted meanwhile are dropped, never re-creating it", async () => {
    const { vault, session, open, typeAtEnd, pause, state } = setup();
    await open("A.md");
    const gate = deferred<void>();
    const removal = session.changeEntries(
      async () => {
        await gate.promise;
        vault.files.delete("A.md");
      },
      () => [{ from: "A.md", to: null }],
    );
    await idle();
    typeAtEnd(" lost");
    gate.resolve();
    await removal;
    typeAtEnd(" again");
    await pause();
    expect(vault.text("A.md")).toBeUndefined();
    expect(vault.callsOf("writeChecked")).toHaveLength(0);
    expect(state().readOnly).toBe(true);
  });

  it("a conflicted note keeps its title until the conflict is settled", async () => {
    const { vault, session, open, typeAtEnd, pause } = setup();
    await open("A.md");
    vault.put("A.md", "# A\n\noutside\n");
    typeAtEnd(" mine");
    await pause();
    await session.commitTitle("Better");
    await pause();
    expect(vault.callsOf("renameFromTitle")).toHaveLength(0);
    expect(vault.text("A.md")).toBe("# A\n\noutside\n");
    expect(session.getState().activeConflict!.local.title).toBe("Better");
  });
});
