// A vault on a small file system that fills up: a save that fails keeps its
// text in the note when the note is opened again or the vault refreshed, and
// in its recovery copy until a later save takes it to disk.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, openSync, rmSync, utimesSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { find, saveScreenshot, waitFor } from "../support/app.mjs";
import { hasElement, statusPath, typeAtEnd, vaultWindows } from "../support/vault.mjs";

const windows = vaultWindows();
const { prepare, invokeInVault } = windows;

const files = { "A.md": "# A\n\nalpha\n", "B.md": "# B\n\nbeta\n" };
const FILLER = "filler.bin";

/**
 * A vault of `files` on a tmpfs of its own, mounted over the vault folder the
 * user chose, with A as its newest note; the mount goes when `body` ends.
 */
async function withSmallVault(t, body) {
  const { dataHome, vault, disk } = await prepare({});
  execFileSync("mount", ["-t", "tmpfs", "-o", "size=256k", "tmpfs", vault]);
  let app;
  try {
    for (const [path, text] of Object.entries(files)) writeFileSync(join(vault, path), text);
    const later = new Date(Date.now() + 60_000);
    utimesSync(join(vault, "A.md"), later, later);
    app = await windows.open(dataHome, "A.md");
    await body({ app, dataHome, vault, disk });
  } catch (error) {
    if (app) await saveScreenshot(app, t, t.name).catch(() => {});
    throw error;
  } finally {
    await app?.stop();
    execFileSync("umount", ["-l", vault]);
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
