// Interleavings of edits with reloads, renames, note switches, conflicts,
// closing and restarts on the in-memory vault. Each case holds or fails one
// back-end answer at the moment that matters and checks what reaches disk.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryVault } from "../test/memoryVault";
import { CLOSE_WAIT_MS } from "./session";
import { RETRY_FIRST_MS, RETRY_LONGEST_MS } from "./saveRetries";
import { COPY_EVERY_MS } from "./copyCadence";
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

/** Note A typed in while both the vault and the recovery folder are full: neither the copy nor the write is stored. */
async function nothingStoredOfA(page: Page): Promise<void> {
  await page.open("A.md");
  page.vault.failing.set("writeChecked", DISK_FULL);
  page.vault.failing.set("saveBackup", DISK_FULL);
  page.typeAtEnd(" one");
  await page.pause();
}

/** Copies an earlier run of the window left: A's older than B's, neither offered yet. */
function leftCopies(page: Page, a = "# A\n\nalpha one\n"): void {
  const vaultPath = page.vault.vault.path;
  page.vault.backups.set("A.md", { vaultPath, path: "A.md", content: a, updatedAt: 5, tooLarge: false });
  page.vault.backups.set("B.md", { vaultPath, path: "B.md", content: "# B\n\nbeta two\n", updatedAt: 9, tooLarge: false });
}

/** Opens a second vault with room on its disk, holding a note at A's path, with that note current. */
async function openOtherVault(page: Page): Promise<MemoryVault> {
  const other = new MemoryVault();
  other.vault = { name: "other", path: "/home/u/other" };
  // Times of its own, as files of another folder have.
  other.clock = 50_000;
  other.put("A.md", "# A\n\nother\n");
  page.session.setDeps({ api: other.api });
  await page.session.loadVault(other.vault, "A.md");
  await idle();
  return other;
}

/** Opens the first vault again, now with room, at A, and waits for A's failed text to be written by itself. */
async function backWithRoomAtA(page: Page): Promise<void> {
  page.vault.failing.clear();
  page.session.setDeps({ api: page.vault.api });
  await page.open("A.md");
  expect(page.session.currentNote()!.content).toBe("alpha one");
  await retryPause(RETRY_LONGEST_MS);
  expect(page.vault.text("A.md")).toBe("# A\n\nalpha one\n");
}

/** Waits out a pause before failed writes are tried again, and lets the tries run. */
async function retryPause(pause = RETRY_FIRST_MS): Promise<void> {
  await vi.advanceTimersByTimeAsync(pause);
  await idle();
}

const copyOf = (page: Page, path: string) => page.vault.backups.get(path)?.content;

/** Renames or deletes a note through the session, as the explorer does. */
const renameNote = (page: Page, from: string, name: string) =>
  page.session.changeEntries(() => page.vault.entryApi.rename(from, name), (to) => [{ from, to }]);
const deleteNote = (page: Page, path: string) =>
  page.session.changeEntries(() => page.vault.entryApi.delete(path), () => [{ from: path, to: null }]);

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
      expect(restarted.offered()).toEqual(["A.md"]);
      await restarted.session.restoreRecovery("A.md");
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
      await restarted.session.restoreRecovery("A.md");
      await restarted.pause();
      expect(page.vault.text("A.md")).toBe("# A\n\nchanged later\n");
      expect(restarted.state().activeConflict!.diskContent).toBe("# A\n\nchanged later\n");
    },
  },
  {
    fault: "9",
    name: "a copy that equals the disk text is cleared without an offer",
    async run(page) {
      page.vault.backups.set("A.md", { vaultPath: page.vault.vault.path, path: "A.md", content: "# A\n\nalpha\n", updatedAt: 5, tooLarge: false });
      await page.open("B.md");
      expect(page.offered()).toEqual([]);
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
  // a write takes it to disk; when the recovery folder is full as well, the
  // banner keeps saying that the text is in this window only.
  ...(
    [
      ["opening another note and coming back", (page: Page) => page.session.openNote("B.md").then(() => page.session.openNote("A.md"))],
      ["the refresh button", (page: Page) => page.session.reloadVault()],
    ] as const
  ).flatMap(([name, after]) =>
    (
      [
        ["", failedSaveOfA, true],
        [" with no copy stored either", nothingStoredOfA, false],
      ] as const
    ).map(
      ([copyCase, fail, copied]): Interleaving => ({
        fault: "full disk",
        name: `a failed save's text survives ${name}${copyCase}, and the next save writes it`,
        async run(page) {
          await fail(page);
          await after(page);
          await idle();
          expect(page.session.currentNote()!.content).toBe("alpha one");
          expect(page.state()).toMatchObject({
            saveState: "error",
            failedSave: { path: "A.md", content: "alpha one" },
            failedSaveCopied: copied,
          });
          expect(copyOf(page, "A.md")).toBe(copied ? "# A\n\nalpha one\n" : undefined);
          page.vault.failing.clear();
          page.typeAtEnd(" two");
          await page.pause();
          expect(page.vault.text("A.md")).toBe("# A\n\nalpha one two\n");
          expect(page.vault.backups.has("A.md")).toBe(false);
          expect(page.state()).toMatchObject({ saveState: "saved", failedSave: null });
        },
      }),
    ),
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
      expect(page.offerOf("A.md")?.content).toBe("# A\n\nalpha one\n");
      await page.session.discardRecovery("A.md");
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
      await openOtherVault(page);
      expect(page.session.currentNote()!.content).toBe("other");
    },
  },
  ...(
    [
      [
        "an overwrite",
        async (page: Page) => {
          page.typeAtEnd(" more");
          await page.pause();
          await page.session.overwriteDisk();
        },
        "# A\n\nalpha one more\n",
      ],
      ["keeping a copy", (page: Page) => page.session.keepLocalCopy(), "# A\n\noutside\n"],
    ] as const
  ).map(
    ([name, resolve, onDisk]): Interleaving => ({
      fault: "retry",
      name: `a failed version a retry took into a conflict goes with ${name}: the retry button writes no older text`,
      async run(page) {
        await failedSaveOfA(page);
        page.vault.put("A.md", "# A\n\noutside\n");
        page.vault.failing.clear();
        await retryPause();
        expect(page.state().activeConflict).not.toBeNull();
        await resolve(page);
        await idle();
        expect(page.state()).toMatchObject({ activeConflict: null, failedSave: null });
        page.session.retryFailedSave();
        await page.pause();
        await retryPause(RETRY_LONGEST_MS);
        expect(page.vault.text("A.md")).toBe(onDisk);
        expect(page.state().activeConflict).toBeNull();
      },
    }),
  ),
  {
    fault: "other vault",
    name: "the retry button in another vault never writes the failed text of the first one there",
    async run(page) {
      await failedSaveOfA(page);
      const other = await openOtherVault(page);
      page.session.retryFailedSave();
      await page.pause();
      expect(other.text("A.md")).toBe("# A\n\nother\n");
      expect(other.backups.size).toBe(0);
      // Back in its own vault with room, the failed text reaches its own note by itself.
      await backWithRoomAtA(page);
      expect(page.vault.backups.size).toBe(0);
    },
  },
  {
    fault: "other vault",
    name: "a failed text stored nowhere is tried again once its vault is open again, after a while in another",
    async run(page) {
      await nothingStoredOfA(page);
      await openOtherVault(page);
      await retryPause(RETRY_LONGEST_MS * 3);
      page.vault.failing.clear();
      page.session.setDeps({ api: page.vault.api });
      await page.open("B.md");
      await retryPause(RETRY_LONGEST_MS);
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one\n");
    },
  },
  {
    fault: "other vault",
    name: "a failed text outlives a save of the note at its path in another vault, and is written to its own note after",
    async run(page) {
      await nothingStoredOfA(page);
      const other = await openOtherVault(page);
      page.typeAtEnd(" more");
      await page.pause();
      expect(other.text("A.md")).toBe("# A\n\nother more\n");
      await backWithRoomAtA(page);
      expect(page.state().activeConflict).toBeNull();
    },
  },
  {
    fault: "other vault",
    name: "closing in another vault asks when a text of the first one is stored nowhere, naming its vault",
    async run(page) {
      page.session.start();
      await nothingStoredOfA(page);
      await openOtherVault(page);
      page.confirm.mockResolvedValueOnce(false);
      expect(await page.close()).toBe(false);
      expect(page.confirm).toHaveBeenCalledWith(expect.objectContaining({ detail: "/home/u/notes/A.md" }));
      page.session.stop();
    },
  },
  {
    fault: "copy refused",
    name: "a recovery folder that refuses copies never stops the note's write, and closing loses nothing",
    async run(page) {
      page.session.start();
      await page.open("A.md");
      page.vault.failing.set("saveBackup", DISK_FULL);
      page.typeAtEnd(" one");
      await page.pause();
      page.typeAtEnd(" two");
      expect(await page.close()).toBe(true);
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one two\n");
      expect(page.state()).toMatchObject({ failedSave: null, saveState: "saved" });
      expect(page.confirm).not.toHaveBeenCalled();
      page.session.stop();
    },
  },
  {
    fault: "copy refused",
    name: "the failed-save banner claims a backup only once a copy holds the failed text",
    async run(page) {
      await nothingStoredOfA(page);
      expect(page.state()).toMatchObject({ failedSave: { content: "alpha one" }, failedSaveCopied: false });
      page.vault.failing.delete("saveBackup");
      await retryPause();
      expect(copyOf(page, "A.md")).toBe("# A\n\nalpha one\n");
      expect(page.state()).toMatchObject({ failedSave: { content: "alpha one" }, failedSaveCopied: true });
    },
  },
  {
    fault: "retry",
    name: "a failed version is written by itself once there is room, and a restart finds it on disk",
    async run(page) {
      await nothingStoredOfA(page);
      page.vault.failing.clear();
      await vi.advanceTimersByTimeAsync(RETRY_FIRST_MS - 1);
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha\n");
      await vi.advanceTimersByTimeAsync(1);
      await idle();
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one\n");
      expect(page.vault.backups.size).toBe(0);
      expect(page.state()).toMatchObject({ failedSave: null, saveState: "saved" });
      // As after kill -9: nothing was left in memory only.
      const restarted = setup(undefined, page.vault);
      await restarted.open("A.md");
      expect(restarted.session.currentNote()!.content).toBe("alpha one");
      expect(restarted.offered()).toEqual([]);
    },
  },
  {
    fault: "retry",
    name: "a disk that stays full is tried again after pauses that double up to the longest",
    async run(page) {
      await nothingStoredOfA(page);
      const tries: number[] = [];
      let seen = page.vault.callsOf("writeChecked").length;
      for (let second = 1; second <= 200; second++) {
        await vi.advanceTimersByTimeAsync(1000);
        const count = page.vault.callsOf("writeChecked").length;
        if (count > seen) tries.push(second * 1000);
        seen = count;
      }
      const pauses = tries.map((at, i) => at - (tries[i - 1] ?? 0));
      expect(pauses).toEqual([2000, 4000, 8000, 16000, 32000, RETRY_LONGEST_MS, RETRY_LONGEST_MS]);
    },
  },
  ...(
    [
      [
        "another note's save",
        async (page: Page) => {
          page.typeAtEnd(" b");
          await page.pause();
        },
      ],
      ["a note created", (page: Page) => page.session.createNote("", "C", "# C\n").then(() => undefined)],
      [
        "overwriting another note's conflict",
        async (page: Page) => {
          page.vault.put("B.md", "# B\n\noutside\n");
          page.typeAtEnd(" b");
          await page.pause();
          await page.session.overwriteDisk();
        },
      ],
    ] as const
  ).map(
    ([name, write]): Interleaving => ({
      fault: "retry",
      name: `${name} brings the failed version's write forward`,
      async run(page) {
        await failedSaveOfA(page);
        await page.session.openNote("B.md");
        page.vault.failing.clear();
        await write(page);
        await idle();
        expect(page.vault.callsOf("writeChecked").at(-1)?.args[0]).toBe("A.md");
        expect(page.vault.text("A.md")).toBe("# A\n\nalpha one\n");
        expect(page.vault.backups.size).toBe(0);
        expect(page.state()).toMatchObject({ failedSave: null, saveState: "saved" });
      },
    }),
  ),
  {
    fault: "retry",
    name: "a retry that meets an outside change becomes a conflict, never an overwrite",
    async run(page) {
      await nothingStoredOfA(page);
      page.vault.put("A.md", "# A\n\noutside\n");
      page.vault.failing.clear();
      await retryPause();
      expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");
      expect(page.state().activeConflict).toMatchObject({ local: { content: "alpha one" }, diskContent: "# A\n\noutside\n" });
      expect(copyOf(page, "A.md")).toBe("# A\n\nalpha one\n");
    },
  },
  {
    fault: "retry",
    name: "taking the disk version of a conflict drops a version typed after reopening, so no retry writes it unseen",
    async run(page) {
      await conflicted(page);
      await page.session.openNote("A.md");
      page.vault.failing.set("writeChecked", DISK_FULL);
      page.typeAtEnd(" two");
      await page.pause();
      expect(page.state().failedSave?.content).toBe("outside two");
      await page.session.reloadFromDisk();
      page.vault.failing.clear();
      await retryPause(RETRY_LONGEST_MS);
      expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");
      expect(page.session.currentNote()!.content).toBe("outside");
      expect(page.state().failedSave).toBeNull();
    },
  },
  {
    fault: "unseen copy",
    name: "a copy never offered stays on offer when its note is opened, and the note's saves neither replace nor clear it",
    async run(page) {
      leftCopies(page);
      await page.open("B.md");
      expect(page.offered()).toEqual(["B.md", "A.md"]);
      await page.session.openNote("A.md");
      expect(page.session.currentNote()!.content).toBe("alpha");
      expect(page.offerOf("A.md")).toMatchObject({ path: "A.md", content: "# A\n\nalpha one\n" });
      page.typeAtEnd(" three");
      await page.pause();
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha three\n");
      expect(copyOf(page, "A.md")).toBe("# A\n\nalpha one\n");
      // The user sees it beside the text typed since, and keeps both.
      await page.session.restoreRecovery("A.md");
      expect(page.state().activeConflict).toMatchObject({ local: { content: "alpha one" }, diskContent: "# A\n\nalpha three\n" });
      await page.session.keepLocalCopy();
      await idle();
      expect(page.vault.text("A - 本地副本.md")).toBe("# A\n\nalpha one\n");
      expect(page.vault.backups.has("A.md")).toBe(false);
    },
  },
  {
    fault: "unseen copy",
    name: "a load offers the copy of the note it opens beside a newer copy of another note",
    async run(page) {
      leftCopies(page);
      await page.open("A.md");
      expect(page.offered()).toEqual(["B.md", "A.md"]);
    },
  },
  {
    fault: "unseen copy",
    name: "an unseen copy whose text is on disk goes without a word when its note is opened",
    async run(page) {
      leftCopies(page, "# A\n\nalpha\n");
      await page.open("B.md");
      await page.session.openNote("A.md");
      expect(page.offered()).toEqual(["B.md"]);
      expect(page.vault.backups.has("A.md")).toBe(false);
    },
  },
  {
    fault: "unseen copy",
    name: "reloading a conflicted note from disk leaves its unseen copy, and a crash then still finds it",
    async run(page) {
      leftCopies(page);
      await page.open("A.md");
      page.vault.put("A.md", "# A\n\noutside\n");
      page.typeAtEnd(" mine");
      await page.pause();
      expect(page.state().activeConflict).not.toBeNull();
      await page.session.reloadFromDisk();
      expect(copyOf(page, "A.md")).toBe("# A\n\nalpha one\n");
      expect(page.offered()).toContain("A.md");
      const restarted = setup(undefined, page.vault);
      await restarted.open("A.md");
      expect(restarted.offerOf("A.md")).toMatchObject({ path: "A.md", content: "# A\n\nalpha one\n" });
    },
  },
  {
    fault: "close",
    name: "closing with an edit stored nowhere asks first: staying keeps the window and its text",
    async run(page) {
      page.session.start();
      await nothingStoredOfA(page);
      page.confirm.mockResolvedValueOnce(false);
      expect(await page.close()).toBe(false);
      expect(page.confirm).toHaveBeenCalledWith(
        expect.objectContaining({ danger: true, detail: "A.md", confirmLabel: "仍然关闭", cancelLabel: "继续编辑" }),
      );
      expect(page.session.currentNote()!.content).toBe("alpha one");
      // Room again while the window stays: the text is written by itself, and the next close does not ask.
      page.vault.failing.clear();
      await retryPause(RETRY_LONGEST_MS);
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one\n");
      page.confirm.mockClear();
      expect(await page.close()).toBe(true);
      expect(page.confirm).not.toHaveBeenCalled();
      page.session.stop();
    },
  },
  {
    fault: "close",
    name: "closing anyway closes; edits of several notes are named",
    async run(page) {
      page.session.start();
      await nothingStoredOfA(page);
      await page.session.openNote("B.md");
      page.typeAtEnd(" two");
      expect(await page.close()).toBe(true);
      expect(page.confirm).toHaveBeenCalledWith(expect.objectContaining({ detail: "A.md\nB.md" }));
      page.session.stop();
    },
  },
  {
    fault: "close",
    name: "closing asks when a conflict's local version could not be copied",
    async run(page) {
      page.session.start();
      await conflicted(page);
      page.vault.failing.set("saveBackup", DISK_FULL);
      page.typeAtEnd(" more");
      page.confirm.mockResolvedValueOnce(false);
      expect(await page.close()).toBe(false);
      expect(page.confirm).toHaveBeenCalledWith(expect.objectContaining({ detail: "A.md" }));
      expect(page.state().activeConflict!.local.content).toBe("alpha mine more");
      expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");
      page.session.stop();
    },
  },
  ...(
    [
      ["the copy goes through at the close", "saveBackup", "# A\n\nalpha\n"],
      ["the write goes through at the close", "writeChecked", "# A\n\nalpha one\n"],
    ] as const
  ).map(
    ([name, recovered, onDisk]): Interleaving => ({
      fault: "close",
      name: `closing after a save that stored nothing does not ask when ${name}`,
      async run(page) {
        page.session.start();
        await nothingStoredOfA(page);
        page.vault.failing.delete(recovered);
        expect(await page.close()).toBe(true);
        expect(page.confirm).not.toHaveBeenCalled();
        expect(page.vault.text("A.md")).toBe(onDisk);
        if (recovered === "saveBackup") expect(copyOf(page, "A.md")).toBe("# A\n\nalpha one\n");
        page.session.stop();
      },
    }),
  ),
  {
    fault: "moved copy",
    name: "a note renamed while its save fails takes its copy along; its save then clears it",
    async run(page) {
      await failedSaveOfA(page);
      await renameNote(page, "A.md", "C.md");
      expect([...page.vault.backups.keys()]).toEqual(["C.md"]);
      expect(copyOf(page, "C.md")).toBe("# A\n\nalpha one\n");
      page.vault.failing.clear();
      await retryPause();
      expect(page.vault.text("C.md")).toBe("# A\n\nalpha one\n");
      expect(page.vault.backups.size).toBe(0);
      expect(page.vault.text("A.md")).toBeUndefined();
    },
  },
  {
    fault: "moved copy",
    name: "a folder moved while a note in it fails to save takes the note's copy along",
    files: { "Work/Plan.md": "# Plan\n\nsteps\n", "Archive/Old.md": "# Old\n" },
    async run(page) {
      await page.open("Work/Plan.md");
      page.vault.failing.set("writeChecked", DISK_FULL);
      page.typeAtEnd(" more");
      await page.pause();
      await page.session.changeEntries(() => page.vault.entryApi.move("Work", "Archive"), (to) => [{ from: "Work", to }]);
      expect([...page.vault.backups.keys()]).toEqual(["Archive/Work/Plan.md"]);
      expect(page.state().failedSave?.path).toBe("Archive/Work/Plan.md");
    },
  },
  {
    fault: "moved copy",
    name: "a note deleted while its save fails takes its copy with it, and nothing brings it back",
    async run(page) {
      await failedSaveOfA(page);
      await deleteNote(page, "A.md");
      expect(page.vault.backups.size).toBe(0);
      page.vault.failing.clear();
      await retryPause(RETRY_LONGEST_MS);
      expect(page.vault.text("A.md")).toBeUndefined();
      expect(page.state().failedSave).toBeNull();
      const restarted = setup(undefined, page.vault);
      await restarted.open("B.md");
      expect(restarted.offered()).toEqual([]);
    },
  },
  {
    fault: "moved copy",
    name: "a deleted note's copy the user has not seen stays, and is offered until restored or discarded",
    async run(page) {
      leftCopies(page);
      await page.open("B.md");
      await page.session.discardRecovery("B.md");
      await deleteNote(page, "A.md");
      // As the explorer does after a delete.
      await page.session.reloadVault();
      await idle();
      expect(page.state().offeredRecoveries).toMatchObject([{ path: "A.md", content: "# A\n\nalpha one\n" }]);
      await page.session.discardRecovery("A.md");
      expect(page.vault.backups.size).toBe(0);
      expect(page.vault.text("A.md")).toBeUndefined();
    },
  },
  {
    fault: "moved copy",
    name: "an unseen copy follows its renamed note, and its offer names the new path",
    async run(page) {
      leftCopies(page);
      await page.open("A.md");
      await renameNote(page, "A.md", "C.md");
      expect(copyOf(page, "C.md")).toBe("# A\n\nalpha one\n");
      expect(page.vault.backups.has("A.md")).toBe(false);
      expect(page.offerOf("C.md")).toMatchObject({ path: "C.md", content: "# A\n\nalpha one\n" });
      expect(page.offerOf("A.md")).toBeUndefined();
    },
  },
  {
    fault: "moved copy",
    name: "a rename while no copy can be stored takes the copy along all the same: nothing asks at the close",
    async run(page) {
      page.session.start();
      await failedSaveOfA(page);
      page.vault.failing.set("saveBackup", DISK_FULL);
      await renameNote(page, "A.md", "C.md");
      expect([...page.vault.backups.keys()]).toEqual(["C.md"]);
      expect(copyOf(page, "C.md")).toBe("# A\n\nalpha one\n");
      expect(await page.close()).toBe(true);
      expect(page.confirm).not.toHaveBeenCalled();
      page.session.stop();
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
    fault: "typing on",
    name: "a writer who types on without a pause has every edit older than the copy's while in a copy; the note waits for the pause",
    async run(page) {
      await page.open("A.md");
      const key = 150;
      const typedAt: string[] = [];
      for (let i = 0; i < 40; i++) {
        page.typeAtEnd("x");
        typedAt.push(page.session.currentNote()!.content);
        await vi.advanceTimersByTimeAsync(key);
        // What was typed a copy's while and one key ago is in the copy by now.
        const due = Math.floor((i * key - COPY_EVERY_MS) / key) - 1;
        if (due >= 0) expect(copyOf(page, "A.md")?.length ?? 0).toBeGreaterThanOrEqual(`# A\n\n${typedAt[due]}\n`.length);
      }
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha\n");
      expect(page.vault.callsOf("writeChecked")).toHaveLength(0);
      // A crash now: the restart offers all of it but the last while.
      const restarted = setup(undefined, page.vault);
      await restarted.open("B.md");
      expect(restarted.offerOf("A.md")!.content.length).toBeGreaterThanOrEqual(
        `# A\n\n${typedAt[typedAt.length - 1 - Math.ceil(COPY_EVERY_MS / key)]}\n`.length,
      );
      await page.pause();
      expect(page.vault.text("A.md")).toBe(`# A\n\n${typedAt[typedAt.length - 1]}\n`);
      expect(page.vault.backups.has("A.md")).toBe(false);
    },
  },
  {
    fault: "typing on",
    name: "the copies of a writer who types on never wait for a write that hangs",
    async run(page) {
      await page.open("A.md");
      page.vault.hold("writeChecked");
      page.typeAtEnd(" ");
      await page.pause();
      for (let i = 0; i < 20; i++) {
        page.typeAtEnd("x");
        await vi.advanceTimersByTimeAsync(150);
      }
      expect(copyOf(page, "A.md")).toMatch(/^# A\n\nalpha x{6,}\n$/);
      page.vault.release("writeChecked");
      await page.pause();
      expect(page.vault.text("A.md")).toBe(`# A\n\nalpha ${"x".repeat(20)}\n`);
    },
  },
  {
    fault: "close",
    name: "keys the window still holds when the close must ask reach the note first, and the question opens on staying",
    async run(page) {
      page.session.start();
      await nothingStoredOfA(page);
      page.queuedKeys.push(() => page.typeAtEnd(" two"));
      page.confirm.mockImplementationOnce(async () => {
        expect(page.session.currentNote()!.content).toBe("alpha one two");
        return false;
      });
      expect(await page.close()).toBe(false);
      expect(page.drainKeys).toHaveBeenCalledTimes(1);
      expect(page.confirm).toHaveBeenCalledWith(
        expect.objectContaining({ detail: "A.md", cancelLabel: "继续编辑", initialFocus: "cancel" }),
      );
      page.vault.failing.clear();
      await retryPause(RETRY_LONGEST_MS);
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one two\n");
      page.session.stop();
    },
  },
  {
    fault: "close",
    name: "a close that has nothing to ask takes no keys from the window: the window gave them before it asked",
    async run(page) {
      page.session.start();
      await page.open("A.md");
      page.typeAtEnd(" one");
      expect(await page.close()).toBe(true);
      expect(page.drainKeys).not.toHaveBeenCalled();
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one\n");
      page.session.stop();
    },
  },
  {
    fault: "status",
    name: "a save of B never clears A's failure: the header, the banner and the error line keep it until A is written",
    async run(page) {
      await page.open("A.md");
      page.vault.failingWrites.set("A.md", DISK_FULL);
      page.typeAtEnd(" one");
      await page.pause();
      const failedA = { saveState: "error", failedSave: { path: "A.md", content: "alpha one" }, errorText: DISK_FULL };
      expect(page.state()).toMatchObject(failedA);
      await page.session.openNote("B.md");
      page.typeAtEnd(" two");
      await page.pause();
      expect(page.vault.text("B.md")).toBe("# B\n\nbeta two\n");
      expect(page.state()).toMatchObject(failedA);
      await retryPause();
      expect(page.state()).toMatchObject(failedA);
      page.vault.failingWrites.clear();
      await retryPause(RETRY_LONGEST_MS);
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one\n");
      expect(page.state()).toMatchObject({ saveState: "saved", failedSave: null, errorText: "" });
    },
  },
  {
    fault: "status",
    name: "the error line stays while another failed version tells the same, and a later error is never taken back",
    async run(page) {
      await page.open("A.md");
      page.vault.failingWrites.set("A.md", DISK_FULL);
      page.vault.failingWrites.set("B.md", DISK_FULL);
      page.typeAtEnd(" one");
      await page.pause();
      await page.session.openNote("B.md");
      page.typeAtEnd(" two");
      await page.pause();
      page.vault.failingWrites.delete("A.md");
      await retryPause(RETRY_LONGEST_MS);
      expect(page.vault.text("A.md")).toBe("# A\n\nalpha one\n");
      expect(page.state()).toMatchObject({ saveState: "error", failedSave: { path: "B.md" }, errorText: DISK_FULL });
      page.errors.show("另一个错误");
      page.vault.failingWrites.clear();
      await retryPause(RETRY_LONGEST_MS);
      expect(page.state()).toMatchObject({ saveState: "saved", failedSave: null, errorText: "另一个错误" });
    },
  },
  {
    fault: "moved copy",
    name: "a folder renamed while no copy can be stored takes its notes' copies along: the close does not ask, the restart offers the note where it is",
    files: { "Work/Plan.md": "# Plan\n\nsteps\n", "B.md": "# B\n\nbeta\n" },
    async run(page) {
      page.session.start();
      await page.open("Work/Plan.md");
      page.vault.failing.set("writeChecked", DISK_FULL);
      page.typeAtEnd(" more");
      await page.pause();
      page.vault.failing.set("saveBackup", DISK_FULL);
      await page.session.changeEntries(() => page.vault.entryApi.rename("Work", "Projects"), (to) => [{ from: "Work", to }]);
      expect([...page.vault.backups.keys()]).toEqual(["Projects/Plan.md"]);
      expect(page.state().failedSave?.path).toBe("Projects/Plan.md");
      expect(await page.close()).toBe(true);
      expect(page.confirm).not.toHaveBeenCalled();
      page.session.stop();
      const restarted = setup(undefined, page.vault);
      await restarted.open("B.md");
      expect(restarted.state().offeredRecoveries).toMatchObject([{ path: "Projects/Plan.md", content: "# Plan\n\nsteps more\n" }]);
      expect(page.vault.text("Projects/Plan.md")).toBe("# Plan\n\nsteps\n");
      await restarted.session.restoreRecovery("Projects/Plan.md");
      expect(restarted.session.currentNote()).toMatchObject({ path: "Projects/Plan.md", content: "steps more" });
    },
  },
  {
    fault: "retry",
    name: "a crash in a retry storm of eight notes offers every note's copy at the restart",
    files: Object.fromEntries(Array.from({ length: 8 }, (_, i) => [`N${i}.md`, `# N${i}\n\nbody\n`])),
    async run(page) {
      await page.open("N0.md");
      page.vault.failing.set("writeChecked", DISK_FULL);
      for (let i = 0; i < 8; i++) {
        await page.session.openNote(`N${i}.md`);
        page.typeAtEnd(` lost ${i}`);
        await page.pause();
      }
      await retryPause();
      const restarted = setup(undefined, page.vault);
      page.vault.failing.clear();
      await restarted.open("N0.md");
      expect(new Set(restarted.offered())).toEqual(new Set(Array.from({ length: 8 }, (_, i) => `N${i}.md`)));
      for (let i = 0; i < 8; i++) expect(restarted.offerOf(`N${i}.md`)!.content).toBe(`# N${i}\n\nbody lost ${i}\n`);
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
