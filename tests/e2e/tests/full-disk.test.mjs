// A vault on a small file system that fills up: a save that fails keeps its
// text in the note when the note is opened again or the vault refreshed, and
// in its recovery copy until a later save takes it to disk. The recovery
// folder on a small file system of its own, as a full home partition with
// the vault elsewhere: a copy that cannot be stored never keeps the text
// from its note, a failed version is written by itself once there is room,
// and a close that would lose text stored nowhere asks first.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  closeSync,
  mkdirSync,
  openSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  truncateSync,
  utimesSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { dirname, join } from "node:path";
import { find, saveScreenshot, sleep, waitFor } from "../support/app.mjs";
import { whileBusy } from "../support/busy.mjs";
import {
  answerPrompt,
  caretAtEnd,
  explorerButton,
  hasElement,
  statusPath,
  treeRow,
  typeAtEnd,
  vaultWindows,
} from "../support/vault.mjs";

const windows = vaultWindows();
const { prepare, invokeInVault } = windows;

const files = { "A.md": "# A\n\nalpha\n", "B.md": "# B\n\nbeta\n" };
const FILLER = "filler.bin";

const mountSmall = (folder) => execFileSync("mount", ["-t", "tmpfs", "-o", "size=256k", "tmpfs", folder]);

/**
 * A vault of `notes` (A and B unless given) on a tmpfs of its own, mounted
 * over the vault folder the user chose, with the note `first` (A) as its
 * newest; with `smallRecovery`, the recovery folder of the application data
 * on another. The mounts go when `body` ends.
 */
async function withSmallVault(t, body, { smallRecovery = false, notes = files, first = "A.md" } = {}) {
  const { dataHome, vault, disk } = await prepare({});
  const recovery = join(dataHome, "com.larkpen.desktop", "recovery");
  const mounts = [vault, ...(smallRecovery ? [recovery] : [])];
  mkdirSync(recovery, { recursive: true });
  let app;
  try {
    for (const folder of mounts) mountSmall(folder);
    for (const [path, text] of Object.entries(notes)) {
      mkdirSync(dirname(join(vault, path)), { recursive: true });
      writeFileSync(join(vault, path), text);
    }
    const later = new Date(Date.now() + 60_000);
    utimesSync(join(vault, first), later, later);
    app = await windows.open(dataHome, first);
    await body({ app, dataHome, vault, recovery, disk });
  } catch (error) {
    if (app) await saveScreenshot(app, t, t.name).catch(() => {});
    throw error;
  } finally {
    await app?.stop();
    for (const folder of mounts) execFileSync("umount", ["-l", folder], { stdio: "ignore" });
  }
}

/** Fills the file system until a write of one more page fails. */
function fill(vault) {
  const fd = openSync(join(vault, FILLER), "w");
  const page = Buffer.alloc(4096, 1);
  try {
    for (;;) writeSync(fd, page);
  } catch (error) {
    if (error.code !== "ENOSPC") throw error;
  } finally {
    closeSync(fd);
  }
}

const makeRoom = (vault) => rmSync(join(vault, FILLER));

/** Gives back `bytes` of the filled file system: room for a small note's write, not for a long one's. */
function leaveRoom(vault, bytes) {
  const filler = join(vault, FILLER);
  truncateSync(filler, statSync(filler).size - bytes);
}

const DISK_FULL = "No space left on device (os error 28)";

/** The header's save status (its state class) and its error line. */
const header = (app) =>
  app.driver.executeScript(
    `return { status: [...document.querySelector(".save-state").classList].filter((name) => name !== "save-state").join(" "),
              error: document.querySelector(".vault-error")?.textContent ?? "" }`,
  );

const editorText = (app) => app.driver.executeScript("return document.querySelector('.cm-content').textContent");

const failedSaveBanner = (app) => hasElement(app, ".recovery-banner.error");

const bannerText = (app) =>
  app.driver.executeScript("return document.querySelector('.recovery-banner.error')?.textContent ?? ''");

const ONLY_HERE = "紧急备份也未能保存，这些修改目前只存在于此窗口中。";

/** Presses the window's close button and waits for the confirmation it asks; answers the notes it names. */
async function closeAsking(app) {
  app.xwin("close");
  const dialog = await find(app, ".confirm-dialog");
  return (await dialog.findElement({ css: "pre" })).getText();
}

/** Opens a note by its row in the explorer's tree, as a click does. */
async function openRow(app, name, path) {
  const row = await waitFor(`the row ${name}`, () =>
    app.driver.executeScript(
      "return [...document.querySelectorAll('.native-tree [role=treeitem]')].find((row) => row.querySelector('.tree-open').textContent === arguments[0]) ?? null",
      name,
    ),
  );
  await row.click();
  await waitFor(`${path} in the editor`, () => statusPath(app).then((shown) => shown === path));
}

const copies = (dataHome) => invokeInVault(dataHome, "list_recovery_backups");

/** The text of each recovery offer's row, top to bottom. */
const offerTexts = (app) =>
  app.driver.executeScript("return [...document.querySelectorAll('.recovery-banner:not(.error)')].map((banner) => banner.textContent)");

describe("a vault whose disk is full", () => {
  // One window for both roads: a start of the window costs more than the steps.
  test("a failed save's text survives a note switch and a refresh, reaches disk with the next save, and closing keeps it in its copy", (t) =>
    withSmallVault(t, async ({ app, dataHome, vault, disk }) => {
      fill(vault);
      await typeAtEnd(app, " one");
      await waitFor("the failed-save banner", failedSaveBanner(app));
      assert.equal(disk("A.md"), "# A\n\nalpha\n");

      await openRow(app, "B", "B.md");
      makeRoom(vault);
      await openRow(app, "A", "A.md");
      await waitFor("the unsaved text in the editor", () => editorText(app).then((text) => text.includes("alpha one")));
      assert.ok(await failedSaveBanner(app)());

      await typeAtEnd(app, " two");
      await waitFor("both edits on disk", () => disk("A.md") === "# A\n\nalpha one two\n");
      await waitFor("the copy to be cleared", () => copies(dataHome).length === 0);

      fill(vault);
      await typeAtEnd(app, " three");
      await waitFor("the failed-save banner", failedSaveBanner(app));
      await (await find(app, "button[aria-label='刷新 Vault']")).click();
      // The reload ends by offering the copy, whose banner takes the failed save's place.
      await waitFor("the reload's recovery offer", hasElement(app, ".recovery-banner:not(.error)"));
      assert.match(await editorText(app), /alpha one two three/);
      await typeAtEnd(app, " four");
      await waitFor("the second failure's copy", () => copies(dataHome)[0]?.content === "# A\n\nalpha one two three four\n");

      app.xwin("close");
      assert.equal(await app.waitForExit(), 0);
      assert.equal(disk("A.md"), "# A\n\nalpha one two\n");
      assert.deepEqual(
        copies(dataHome).map((copy) => copy.content),
        ["# A\n\nalpha one two three four\n"],
      );
    }));
});

describe("a crash while many saves fail", () => {
  const notes = Object.fromEntries(Array.from({ length: 8 }, (_, i) => [`N${i}.md`, `# N${i}\n\nbody\n`]));

  test("a kill -9 in the retry storm of eight notes offers every note's copy at the restart, and a copy too large to restore is named among them", (t) =>
    withSmallVault(
      t,
      async ({ app, dataHome, vault, recovery }) => {
        fill(vault);
        for (let i = 0; i < 8; i++) {
          if (i > 0) await openRow(app, `N${i}`, `N${i}.md`);
          await typeAtEnd(app, ` lost ${i}`);
          await waitFor(`N${i}'s copy`, () => copies(dataHome).some((copy) => copy.path === `N${i}.md` && copy.content.includes(`lost ${i}`)));
        }
        process.kill(app.pid, "SIGKILL");
        await app.stop();
        makeRoom(vault);
        // A copy a runaway program made 2 GB long: named from its first bytes, never read whole.
        invokeInVault(dataHome, "save_recovery_backup", { path: "Huge.md", content: "x" });
        const huge = readdirSync(recovery).find((name) => readFileSync(join(recovery, name), "utf8").includes('"path":"Huge.md"'));
        truncateSync(join(recovery, huge), 2 * 1024 ** 3);

        // The window opens the note last shown.
        const again = await windows.open(dataHome, "N7.md");
        try {
          await waitFor("nine offers", async () => (await offerTexts(again)).length === 9);
          const offers = await offerTexts(again);
          for (let i = 0; i < 8; i++) assert.ok(offers.includes(`发现未完成的编辑N${i}.md比较忽略恢复内容`), offers.join("\n"));
          assert.ok(offers.includes("发现未完成的编辑Huge.md超过 64 MB，无法恢复；备份文件保留在恢复文件夹中知道了"), offers.join("\n"));
          assert.equal(statSync(join(recovery, huge)).size, 2 * 1024 ** 3);
        } finally {
          await again.stop();
        }
      },
      { notes, first: "N0.md" },
    ));
});

describe("one note's save failing while another saves", () => {
  // A long note and a short one: the disk keeps room for the short one's write only.
  const notes = { "A.md": `# A\n\n${"a long paragraph of the note. ".repeat(2000)}\n`, "B.md": "# B\n\nbeta\n" };

  test("the header and the banner keep A's failure while B saves, and the error line goes once A is written", (t) =>
    withSmallVault(
      t,
      async ({ app, vault, disk }) => {
        fill(vault);
        leaveRoom(vault, 16 * 1024);
        await typeAtEnd(app, " one");
        await waitFor("the failed-save banner", failedSaveBanner(app));
        assert.deepEqual(await header(app), { status: "error", error: DISK_FULL });

        await openRow(app, "B", "B.md");
        await typeAtEnd(app, " two");
        await waitFor("B on disk", () => disk("B.md") === "# B\n\nbeta two\n");
        // A later try of A, after B's save, fails again; nothing of that says saved.
        await sleep(3000);
        assert.deepEqual(await header(app), { status: "error", error: DISK_FULL });
        assert.ok(await failedSaveBanner(app)());

        makeRoom(vault);
        await waitFor("A's failed version written by itself", () => disk("A.md").endsWith(" one\n"), { timeout: 40000 });
        await waitFor("the header to say saved", async () => JSON.stringify(await header(app)) === JSON.stringify({ status: "saved", error: "" }));
        assert.equal(await failedSaveBanner(app)(), false);
      },
      { notes },
    ));
});

describe("a recovery folder whose disk is full", () => {
  test("a folder renamed meanwhile takes its note's copy along: the close does not ask, and the restart offers the note where it is", (t) =>
    withSmallVault(
      t,
      async ({ app, dataHome, vault, recovery, disk }) => {
        fill(vault);
        await typeAtEnd(app, " more");
        await waitFor("the failed-save banner", failedSaveBanner(app));
        await waitFor("the copy", () => copies(dataHome)[0]?.content === "# Plan\n\nsteps more\n");
        fill(recovery);

        await (await treeRow(app, "Work")).click();
        await (await explorerButton(app, "重命名所选项")).click();
        await answerPrompt(app, "Jobs", "重命名");
        await waitFor("the note at its new path", () => statusPath(app).then((path) => path === "Jobs/Plan.md"));
        assert.deepEqual(
          copies(dataHome).map(({ path, content }) => ({ path, content })),
          [{ path: "Jobs/Plan.md", content: "# Plan\n\nsteps more\n" }],
        );

        app.xwin("close");
        assert.equal(await app.waitForExit(), 0);
        await app.stop();
        assert.equal(disk("Jobs/Plan.md"), "# Plan\n\nsteps\n");

        // The window opens the note last shown.
        const again = await windows.open(dataHome, "Jobs/Plan.md");
        try {
          await waitFor("the recovery offer", hasElement(again, ".recovery-banner:not(.error)"));
          assert.deepEqual(await offerTexts(again), ["发现未完成的编辑Jobs/Plan.md比较忽略恢复内容"]);
          await (await find(again, ".recovery-banner button:last-child")).click();
          await waitFor("the copy's text in the editor", () => editorText(again).then((text) => text.includes("steps more")));
        } finally {
          await again.stop();
        }
      },
      { smallRecovery: true, notes: { "Work/Plan.md": "# Plan\n\nsteps\n", "B.md": "# B\n\nbeta\n" }, first: "Work/Plan.md" },
    ));

  test("a note is still written when its copy cannot be stored, and closing keeps every word", (t) =>
    withSmallVault(
      t,
      async ({ app, recovery, disk }) => {
        fill(recovery);
        await typeAtEnd(app, " one");
        await waitFor("the edit on disk", () => disk("A.md") === "# A\n\nalpha one\n");
        await typeAtEnd(app, " two");
        await waitFor("the second edit on disk", () => disk("A.md") === "# A\n\nalpha one two\n");
        assert.equal(await failedSaveBanner(app)(), false);
        app.xwin("close");
        assert.equal(await app.waitForExit(), 0);
        assert.equal(disk("A.md"), "# A\n\nalpha one two\n");
      },
      { smallRecovery: true },
    ));

  // One window for the three steps: a start of the window costs more than a step.
  test("with both disks full the banner says the text is only in the window, a close asks, the text is written once there is room, and closing anyway closes", (t) =>
    withSmallVault(
      t,
      async ({ app, dataHome, vault, recovery, disk }) => {
        fill(vault);
        fill(recovery);
        await typeAtEnd(app, " one");
        await waitFor("the failed-save banner", failedSaveBanner(app));
        assert.match(await bannerText(app), new RegExp(ONLY_HERE));

        assert.equal(await closeAsking(app), "A.md");
        await (await find(app, ".confirm-dialog .confirm-cancel")).click();
        await sleep(1000);
        assert.equal(app.exitCode(), null);
        assert.match(await editorText(app), /alpha one/);

        makeRoom(vault);
        makeRoom(recovery);
        // The pause between tries doubles from two seconds; a few have passed.
        await waitFor("the failed version written by itself", () => disk("A.md") === "# A\n\nalpha one\n");
        await waitFor("the banner to go", async () => !(await failedSaveBanner(app)()));
        assert.deepEqual(copies(dataHome), []);

        fill(vault);
        fill(recovery);
        await typeAtEnd(app, " two");
        await waitFor("the failed-save banner", failedSaveBanner(app));
        assert.equal(await closeAsking(app), "A.md");
        // The window goes while the driver waits for the click's answer.
        await (await find(app, ".confirm-dialog .confirm-danger")).click().catch(() => {});
        assert.equal(await app.waitForExit(), 0);
        assert.equal(disk("A.md"), "# A\n\nalpha one\n");
      },
      { smallRecovery: true },
    ));

  test("a close that must ask waits for the keys still coming: they reach the note, and the question opens on 继续编辑", (t) =>
    withSmallVault(
      t,
      async ({ app, vault, recovery }) => {
        fill(vault);
        fill(recovery);
        await typeAtEnd(app, " one");
        await waitFor("the failed-save banner", failedSaveBanner(app));
        await caretAtEnd(app);
        const typed = " and two more words";
        await whileBusy(async () => {
          // The page held up meanwhile, so the keys wait in the window when the close comes.
          await app.driver.executeScript("setTimeout(() => { const end = Date.now() + 2500; while (Date.now() < end); }, 50)");
          await app.typeKeys(100, typed);
          app.xwin("close");
          await find(app, ".confirm-dialog");
        });
        assert.match(await editorText(app), new RegExp(`alpha one${typed}$`));
        assert.equal(
          await app.driver.executeScript("return document.activeElement?.textContent ?? ''"),
          "继续编辑",
        );
        await (await find(app, ".confirm-dialog .confirm-cancel")).click();
        await sleep(500);
        assert.equal(app.exitCode(), null);
        // The keys after the question are the note's again, the first one too.
        await caretAtEnd(app);
        await app.typeKeys(100, " three");
        await waitFor("the keys after the question in the note", () => editorText(app).then((text) => text.endsWith(`${typed} three`)));
      },
      { smallRecovery: true },
    ));
});
