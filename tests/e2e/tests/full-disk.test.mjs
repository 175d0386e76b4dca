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
import { closeSync, mkdirSync, openSync, rmSync, utimesSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { find, saveScreenshot, sleep, waitFor } from "../support/app.mjs";
import { hasElement, statusPath, typeAtEnd, vaultWindows } from "../support/vault.mjs";

const windows = vaultWindows();
const { prepare, invokeInVault } = windows;

const files = { "A.md": "# A\n\nalpha\n", "B.md": "# B\n\nbeta\n" };
const FILLER = "filler.bin";

const mountSmall = (folder) => execFileSync("mount", ["-t", "tmpfs", "-o", "size=256k", "tmpfs", folder]);

/**
 * A vault of `files` on a tmpfs of its own, mounted over the vault folder the
 * user chose, with A as its newest note; with `smallRecovery`, the recovery
 * folder of the application data on another. The mounts go when `body` ends.
 */
async function withSmallVault(t, body, { smallRecovery = false } = {}) {
  const { dataHome, vault, disk } = await prepare({});
  const recovery = join(dataHome, "com.larkpen.desktop", "recovery");
  const mounts = [vault, ...(smallRecovery ? [recovery] : [])];
  mkdirSync(recovery, { recursive: true });
  let app;
  try {
    for (const folder of mounts) mountSmall(folder);
    for (const [path, text] of Object.entries(files)) writeFileSync(join(vault, path), text);
    const later = new Date(Date.now() + 60_000);
    utimesSync(join(vault, "A.md"), later, later);
    app = await windows.open(dataHome, "A.md");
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

describe("a recovery folder whose disk is full", () => {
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
});
