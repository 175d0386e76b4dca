// Interleavings of edits with reloads, renames, note switches, conflicts,
// closing and restarts on the in-memory vault. Each case holds or fails one
// back-end answer at the moment that matters and checks what reaches disk.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryVault } from "../test/memoryVault";
import { CLOSE_WAIT_MS } from "./session";
import { defaultFiles, idle, setup } from "../test/sessionFixture";

type Page = ReturnType<typeof setup>;

const DISK_FULL = "No space left on device (os error 28)";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

/** Every state the page shows while `during` runs, as current path, content and whether it takes edits. */
async function shownWhile(page: Page, during: () => Promise<void>) {
  const shown: Array<{ path: string; content: string; editable: boolean }> = [];
  const stop = page.session.subscribe(() => {
    const note = page.session.currentNote()!;
    shown.push({ path: note.path, content: note.content, editable: !page.state().readOnly });
  });
  await during();
  await idle();
  stop();
  return shown;
}

/** Note A changed by another program and typed in: its save meets the change. */
async function conflicted(page: Page): Promise<void> {
  await page.open("A.md");
  page.vault.put("A.md", "# A\n\noutside\n");
  page.typeAtEnd(" mine");
  await page.pause();
}

/** Note A typed in while its disk is full: the save fails, and the disk stays full. */
async function failedSaveOfA(page: Page): Promise<void> {
  await page.open("A.md");
  page.vault.failing.set("writeChecked", DISK_FULL);
  page.typeAtEnd(" one");
  await page.pause();
}

interface Interleaving {
  fault: string;
  name: string;
  files?: Record<string, string>;
  run: (page: Page) => Promise<void>;
}

const interleavings: Interleaving[] = [
  {
    fault: "1",
    name: "a reload never shows the listed copy of the current note as editable",
    async run(page) {
      await page.open("A.md");
      const shown = await shownWhile(page, () => page.session.reloadVault());
      expect(shown.filter((state) => state.editable && state.content === "")).toEqual([]);
      expect(page.session.currentNote()!.content).toBe("alpha");
    },
  },
  {
    fault: "1",
    name: "a title rename never shows an unread note as editable",
    async run(page) {
      await page.open("A.md");
      const shown = await shownWhile(page, () => page.session.commitTitle("Better"));
      expect(shown.filter((state) => state.editable && state.content === "")).toEqual([]);
      expect(page.state()).toMatchObject({ activePath: "Better.md", readOnly: false });
      expect(page.session.currentNote()!.content).toBe("alpha");
    },
  },
  ...(["readSnapshot", "list"] as const).map(
    (held): Interleaving => ({
      fault: "2",
      name: `typing while the reload waits for ${held} keeps the note's text`,
      async run(page) {
        await page.open("A.md");
        page.vault.hold(held);
        const reload = page.session.reloadVault();
        await idle();
        page.typeAtEnd(" typed");
        page.vault.release(held);
        await reload;
        await page.pause();
        expect(page.vault.text("A.md")).toBe("# A\n\nalpha typed\n");
        expect(page.session.currentNote()!.content).toBe("alpha typed");
      },
    }),
  ),
  {
    fault: "2",
    name: "an edit of a listed note whose text was not read is refused, never written",
    async run(page) {
      // B's time is known from an earlier read, so only the session stands between the edit and the file.
      await page.open("B.md");
      await page.open("A.md");
      const listed = page.state().notes.find((note) => note.path === "B.md")!;
      page.session.scheduleSave({ ...listed, content: `${listed.content}dictated` });
      await page.session.flushAll();
      await page.pause();
      expect(page.vault.text("B.md")).toBe("# B\n\nbeta\n");
      expect(page.state().errorText).not.toBe("");
    },
  },
  {
    fault: "2",
    name: "the built-in notes take no edits while the first vault loads",
    async run(page) {
      page.vault.hold("list");
      const load = page.session.loadVault(page.vault.vault);
      await idle();
      page.typeAtEnd(" typed");
      page.vault.release("list");
      await load;
      await page.pause();
      await page.session.flushAll();
      expect([...page.vault.files.keys()].sort()).toEqual(["A.md", "B.md"]);
    },
  },
  {
    fault: "3",
    name: "a failed read during a reload keeps the previous text, and typing saves onto it",
    async run(page) {
      await page.open("A.md");
      page.vault.failing.set("readSnapshot", "读取失败");
      await page.session.reloadVault();
      page.vault.failing.clear();
      expect(page.state().errorText).toBe("读取失败");
      expect(page.session.currentNote()!.content).toBe("alpha");
      page.typeAtEnd(" more");
      await page.pause();
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha more\n");
    },
  },
  {
    fault: "3",
    name: "a failed read of another vault's first note shows the error with nothing editable",
    async run(page) {
      await page.open("A.md");
      const other = new MemoryVault({ "C.md": "# C\n\ngamma\n" });
      other.vault = { name: "other", path: "/home/u/other" };
      other.failing.set("readSnapshot", "读取失败");
      page.session.setDeps({ api: other.api });
      await page.session.loadVault(other.vault);
      expect(page.state()).toMatchObject({ activePath: "C.md", readOnly: true, errorText: "读取失败" });
      page.type("typed over");
      await page.pause();
      expect(other.callsOf("writeChecked")).toHaveLength(0);
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha\n");
    },
  },
  // The keystroke lands while the rename runs, or after it before the renamed note is shown;
  // its pause ends at once or while the answer is still held.
  ...(
    [
      ["keystrokes during a title rename follow the note to its new name", "renameFromTitle", false],
      ["a pause that ends during a title rename writes to the new name", "renameFromTitle", true],
      ["keystrokes after the rename, before the renamed note is shown, go to the new name", "list", true],
    ] as const
  ).map(
    ([name, held, pauseWhileHeld]): Interleaving => ({
      fault: "4",
      name,
      async run(page) {
        await page.open("A.md");
        page.vault.hold(held);
        const commit = page.session.commitTitle("Better");
        await idle();
        page.typeAtEnd(" typed");
        if (pauseWhileHeld) await page.pause();
        page.vault.release(held);
        await commit;
        await page.pause();
        expect(page.vault.text("A.md")).toBeUndefined();
        expect(page.vault.text("Better.md")).toBe("# Better\n\nalpha typed\n");
        expect(page.state().activePath).toBe("Better.md");
      },
    }),
  ),
  {
    fault: "5",
    name: "an edit made while reload-from-disk runs is never written",
    async run(page) {
      await conflicted(page);
      expect(page.state().activeConflict).not.toBeNull();
      page.vault.hold("readSnapshot");
      const resolution = page.session.reloadFromDisk();
      await idle();
      page.typeAtEnd(" more");
      page.vault.release("readSnapshot");
      await resolution;
      await page.pause();
      await page.pause();
      expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");
      expect(page.vault.callsOf("writeChecked")).toHaveLength(1);
      expect(page.session.currentNote()!.content).toBe("outside");
    },
  },
  {
    fault: "5",
    name: "edits made during the conflict are dropped with the local version on reload from disk",
    async run(page) {
      await conflicted(page);
      page.typeAtEnd(" more");
      await page.session.reloadFromDisk();
      await page.pause();
      expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");
      expect(page.vault.backups.has("A.md")).toBe(false);
    },
  },
  {
    fault: "6",
    name: "an unreadable disk text is named in the conflict and not overwritten until it is read",
    async run(page) {
      await page.open("A.md");
      page.vault.put("A.md", "# A\n\noutside\n");
      page.vault.hold("writeChecked");
      page.typeAtEnd(" mine");
      await page.pause();
      page.vault.failing.set("readSnapshot", "读取失败");
      page.vault.release("writeChecked");
      await idle();
      page.typeAtEnd(" more");
      await page.pause();
      expect(page.state().activeConflict).toMatchObject({ diskContent: null, diskError: "读取失败" });
      await page.session.overwriteDisk();
      expect(page.confirm).not.toHaveBeenCalled();
      expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");

      page.vault.failing.clear();
      await page.session.rereadConflictDisk();
      expect(page.state().activeConflict!.diskContent).toBe("# A\n\noutside\n");
      await page.session.overwriteDisk();
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha mine more\n");
    },
  },
  {
    fault: "6",
    name: "a disk text that changed again after the diff was shown is shown, not overwritten",
    async run(page) {
      await conflicted(page);
      page.vault.put("A.md", "# A\n\noutside again\n");
      await page.session.overwriteDisk();
      expect(page.vault.text("A.md")).toBe("# A\n\noutside again\n");
      expect(page.state().activeConflict!.diskContent).toBe("# A\n\noutside again\n");
    },
  },
  {
    fault: "7",
    name: "closing while a write hangs leaves a recovery copy of every pending edit",
    async run(page) {
      page.session.start();
      await page.open("B.md");
      await page.session.openNote("A.md");
      page.typeAtEnd(" a");
      const b = page.state().notes.find((note) => note.path === "B.md")!;
      page.session.scheduleSave({ ...b, content: "beta b" });
      page.vault.hold("writeChecked");
      const closing = page.close();
      await vi.advanceTimersByTimeAsync(CLOSE_WAIT_MS);
      await idle();
      await closing;
      expect(page.vault.backups.get("A.md")?.content).toBe("# A\n\nalpha a\n");
      expect(page.vault.backups.get("B.md")?.content).toBe("# B\n\nbeta b\n");
      page.session.stop();
    },
  },
  {
    fault: "7",
    name: "a save that lands after the close copy does not clear the newer copy",
    async run(page) {
      page.session.start();
      await page.open("A.md");
      page.vault.hold("writeChecked");
      page.typeAtEnd(" one");
      await page.pause();
      page.typeAtEnd(" two");
      const closing = page.close();
      await idle();
      page.vault.release("writeChecked");
      page.vault.hold("writeChecked");
      await idle();
      await vi.advanceTimersByTimeAsync(CLOSE_WAIT_MS);
      await closing;
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one\n");
      expect(page.vault.backups.get("A.md")?.content).toBe("# A\n\nalpha one two\n");
      page.session.stop();
    },
  },
  {
    fault: "8",
    name: "leaving a note and coming back inside one pause keeps what was typed in between",
    async run(page) {
      await page.open("A.md");
      page.typeAtEnd(" one");
      page.vault.hold("writeChecked");
      const leave = page.session.openNote("B.md");
      await idle();
      page.typeAtEnd(" two");
      page.vault.release("writeChecked");
      await leave;
      await page.session.openNote("A.md");
      expect(page.session.currentNote()!.content).toBe("alpha one two");
      page.typeAtEnd(" three");
      await page.pause();
      await page.pause();
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one two three\n");
    },
  },
  {
    fault: "9",
    name: "restoring after a crash during an unresolved conflict goes to the conflict view",
    async run(page) {
      await conflicted(page);
      expect(page.vault.backups.get("A.md")?.content).toBe("# A\n\nalpha mine\n");

      const restarted = setup(undefined, page.vault);
      await restarted.open();
      expect(restarted.state().offeredRecovery?.path).toBe("A.md");
      await restarted.session.restoreRecovery();
      await restarted.pause();
      expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");
      expect(restarted.state().activeConflict).toMatchObject({
        diskContent: "# A\n\noutside\n",
        local: { content: "alpha mine" },
      });
    },
  },
  {
    fault: "9",
    name: "restoring after a crash in the pause over a note changed since goes to the conflict view",
    async run(page) {
      await page.open("A.md");
      page.vault.hold("writeChecked");
      page.typeAtEnd(" mine");
      await page.pause();
      page.vault.put("A.md", "# A\n\nchanged later\n");

      const restarted = setup(undefined, page.vault);
      page.vault.release("writeChecked");
      page.vault.calls.length = 0;
      await restarted.open("A.md");
      await restarted.session.restoreRecovery();
      await restarted.pause();
      expect(page.vault.text("A.md")).toBe("# A\n\nchanged later\n");
      expect(restarted.state().activeConflict!.diskContent).toBe("# A\n\nchanged later\n");
    },
  },
  {
    fault: "9",
    name: "a copy that equals the disk text is cleared without an offer",
    async run(page) {
      page.vault.backups.set("A.md", { vaultPath: page.vault.vault.path, path: "A.md", content: "# A\n\nalpha\n", updatedAt: 5 });
      await page.open("B.md");
      expect(page.state().offeredRecovery).toBeNull();
      expect(page.vault.backups.size).toBe(0);
    },
  },
  {
    fault: "10",
    name: "a title typed and not yet committed is committed when the window closes",
    async run(page) {
      page.session.start();
      await page.open("A.md");
      page.session.draftTitle("Better");
      await page.close();
      expect(page.vault.text("Better.md")).toBe("# Better\n\nalpha\n");
      expect(page.vault.text("A.md")).toBeUndefined();
      page.session.stop();
    },
  },
  {
    fault: "11",
    name: "an edit without a vault is not reported as saved",
    async run(page) {
      page.typeAtEnd(" in memory");
      await page.pause();
      expect(page.vault.calls).toHaveLength(0);
      expect(page.state().saveState).not.toBe("saved");
    },
  },
  // A save that fails (a full disk) and what comes after it: the text typed
  // before the failure is in the note whenever it shows, and in its copy until
  // a write takes it to disk.
  ...(
    [
      ["opening another note and coming back", (page: Page) => page.session.openNote("B.md").then(() => page.session.openNote("A.md"))],
      ["the refresh button", (page: Page) => page.session.reloadVault()],
      [
        "another note saved meanwhile",
        async (page: Page) => {
          await page.session.openNote("B.md");
          page.vault.failing.clear();
          page.typeAtEnd(" b");
          await page.pause();
          await page.session.openNote("A.md");
        },
      ],
    ] as const
  ).map(
    ([name, after]): Interleaving => ({
      fault: "full disk",
      name: `a failed save's text survives ${name}, and the next save writes it`,
      async run(page) {
        await failedSaveOfA(page);
        await after(page);
        await idle();
        expect(page.session.currentNote()!.content).toBe("alpha one");
        expect(page.state()).toMatchObject({ saveState: "error", failedSave: { path: "A.md", content: "alpha one" } });
        expect(page.vault.backups.get("A.md")?.content).toBe("# A\n\nalpha one\n");
        page.vault.failing.clear();
        page.typeAtEnd(" two");
        await page.pause();
        expect(page.vault.text("A.md")).toBe("# A\n\nalpha one two\n");
        expect(page.vault.backups.has("A.md")).toBe(false);
        expect(page.state()).toMatchObject({ saveState: "saved", failedSave: null });
      },
    }),
  ),
  {
    fault: "full disk",
    name: "closing after a refresh while the disk is still full keeps the failed text in its copy",
    async run(page) {
      page.session.start();
      await failedSaveOfA(page);
      await page.session.reloadVault();
      page.typeAtEnd(" two");
      await page.close();
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha\n");
      expect(page.vault.backups.get("A.md")?.content).toBe("# A\n\nalpha one two\n");
      page.session.stop();
    },
  },
  {
    fault: "full disk",
    name: "a failed text whose copy could not be stored either is copied when the window closes",
    async run(page) {
      page.session.start();
      await page.open("A.md");
      page.vault.failing.set("writeChecked", DISK_FULL);
      page.vault.failing.set("saveBackup", DISK_FULL);
      page.typeAtEnd(" one");
      await page.pause();
      await page.session.openNote("B.md");
      page.vault.failing.delete("saveBackup");
      await page.close();
      expect(page.vault.backups.get("A.md")?.content).toBe("# A\n\nalpha one\n");
      page.session.stop();
    },
  },
  {
    fault: "full disk",
    name: "a failed text whose copy the user discarded is gone: reopening shows the disk text",
    async run(page) {
      page.session.start();
      await failedSaveOfA(page);
      await page.session.reloadVault();
      expect(page.state().offeredRecovery?.content).toBe("# A\n\nalpha one\n");
      await page.session.discardRecovery();
      await page.session.openNote("B.md");
      await page.session.openNote("A.md");
      expect(page.session.currentNote()!.content).toBe("alpha");
      await page.close();
      expect(page.vault.backups.size).toBe(0);
      page.session.stop();
    },
  },
  {
    fault: "full disk",
    name: "a failed text reopened over a note changed outside meets the conflict, never overwrites",
    async run(page) {
      await failedSaveOfA(page);
      await page.session.openNote("B.md");
      page.vault.failing.clear();
      page.vault.put("A.md", "# A\n\noutside\n");
      await page.session.openNote("A.md");
      page.typeAtEnd(" two");
      await page.pause();
      expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");
      expect(page.state().activeConflict).toMatchObject({ local: { content: "alpha one two" }, diskContent: "# A\n\noutside\n" });
      expect(page.vault.backups.get("A.md")?.content).toBe("# A\n\nalpha one two\n");
    },
  },
  {
    fault: "full disk",
    name: "an approved append to a note whose save failed extends the failed text",
    async run(page) {
      await failedSaveOfA(page);
      await page.session.openNote("B.md");
      page.vault.failing.clear();
      await page.session.writeApproved({ path: "A.md", mode: "append", content: "added\n" });
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one\nadded\n");
    },
  },
  {
    fault: "full disk",
    name: "a failed text stays with its vault: another vault's note at the same path shows its own text",
    async run(page) {
      await failedSaveOfA(page);
      const other = new MemoryVault({ "A.md": "# A\n\nother\n" });
      other.vault = { name: "other", path: "/home/u/other" };
      page.session.setDeps({ api: other.api });
      await page.session.loadVault(other.vault, "A.md");
      await idle();
      expect(page.session.currentNote()!.content).toBe("other");
    },
  },
  {
    fault: "path reuse",
    name: "a deleted note's failed text and copy number never pass to a note renamed to its path",
    async run(page) {
      page.session.start();
      await failedSaveOfA(page);
      page.typeAtEnd(" two");
      await page.pause();
      page.vault.failing.clear();
      await page.session.changeEntries(() => page.vault.entryApi.delete("A.md"), () => [{ from: "A.md", to: null }]);
      await page.session.changeEntries(() => page.vault.entryApi.rename("B.md", "A.md"), () => [{ from: "B.md", to: "A.md" }]);
      await page.session.reloadVault("A.md");
      await idle();
      expect(page.session.currentNote()!.content).toBe("beta");
      page.vault.hold("writeChecked");
      page.typeAtEnd(" new");
      await page.pause();
      const closing = page.close();
      await vi.advanceTimersByTimeAsync(CLOSE_WAIT_MS);
      await closing;
      expect(page.vault.backups.get("A.md")?.content).toBe("# B\n\nbeta new\n");
      page.session.stop();
    },
  },
  {
    fault: "last click",
    name: "a note clicked while a title rename runs ends up current",
    async run(page) {
      await page.open("A.md");
      page.vault.hold("renameFromTitle");
      const commit = page.session.commitTitle("Better");
      await idle();
      const click = page.session.openNote("B.md");
      page.vault.release("renameFromTitle");
      await Promise.all([commit, click]);
      await idle();
      expect(page.state().activePath).toBe("B.md");
      expect(page.vault.text("Better.md")).toBe("# Better\n\nalpha\n");
    },
  },
  {
    fault: "last click",
    name: "a note clicked while the vault reloads ends up current",
    async run(page) {
      await page.open("A.md");
      page.vault.hold("list");
      const reload = page.session.reloadVault();
      await idle();
      const click = page.session.openNote("B.md");
      page.vault.release("list");
      await Promise.all([reload, click]);
      await idle();
      expect(page.state().activePath).toBe("B.md");
      expect(page.session.currentNote()!.content).toBe("beta");
    },
  },
];

describe("interleavings", () => {
  it.each(interleavings)("fault $fault: $name", async ({ files, run }) => {
    await run(setup(files ?? defaultFiles));
  });
});
