// The vault explorer, the note list and the search in the real window on a
// real vault: the folder tree and the recent notes, new folders and notes on
// disk, a rename of the folder holding the open note, drag-and-drop moves,
// deletes after the confirmation, a renamed note's title, and the full-text
// search with its shortcut.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";
import { find, freshFolder, saveScreenshot, sleep, waitFor } from "../support/app.mjs";
import {
  answerPrompt,
  explorerButton as footerButton,
  hasElement,
  promptField,
  statusPath,
  treeRow as row,
  typeAtEnd,
  vaultWindows,
} from "../support/vault.mjs";

const require = createRequire(import.meta.url);
const { Key } = require("selenium-webdriver");

const { prepare, open } = vaultWindows();

const files = {
  "Work/Plan.md": "# Plan\n\nmeet at noon\n",
  "Work/Deep/Inner.md": "# Inner\n\ndeep down\n",
  "Ideas.md": "# Ideas\n\nsome ideas\n",
};

/**
 * Opens the window on a fresh vault of `files` with `notePath` in the
 * editor, runs `body`, and closes it; a failure leaves a screenshot.
 */
async function withVault(t, notePath, body, vaultFiles = files) {
  const { dataHome, vault, disk } = await prepare(vaultFiles);
  // The newest note opens first in a vault opened for the first time.
  const later = new Date(Date.now() + 60_000);
  utimesSync(join(vault, notePath), later, later);
  const app = await open(dataHome, notePath);
  try {
    await body({ app, vault, disk });
  } catch (error) {
    await saveScreenshot(app, t, t.name).catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
}

/** The names of the tree's rows, top to bottom. */
const rowNames = (app) =>
  app.driver.executeScript("return [...document.querySelectorAll('.native-tree .tree-open')].map((name) => name.textContent)");

const sameRows = (app, expected) => async () => JSON.stringify(await rowNames(app)) === JSON.stringify(expected);

const textOf = (app, element) => app.driver.executeScript("return arguments[0].textContent", element);

/**
 * The point at the middle of the tree row `name`, or, for null, one in the
 * tree's empty area below its last row, in the window's own coordinates.
 */
const pointOf = (app, name) =>
  waitFor(`the place of ${name ?? "the empty area"}`, () =>
    app.driver.executeScript(
      `const tree = document.querySelector(".native-tree");
       const rows = [...tree.querySelectorAll("[role=treeitem]")];
       if (arguments[0] === null) {
         const box = tree.getBoundingClientRect();
         const last = rows.at(-1).getBoundingClientRect();
         return box.bottom - last.bottom > 24 ? [box.left + 40, (last.bottom + box.bottom) / 2] : null;
       }
       const row = rows.find((row) => row.querySelector(".tree-open").textContent === arguments[0]);
       if (!row) return null;
       const box = row.getBoundingClientRect();
       return [box.left + Math.min(60, box.width / 2), box.top + box.height / 2];`,
      name,
    ),
  );

/** Drags the row `from` with the mouse onto the row `onto`, onto the tree's empty area (null), or to a point. */
async function dragRow(app, from, onto) {
  const [x1, y1] = await pointOf(app, from);
  const [x2, y2] = Array.isArray(onto) ? onto : await pointOf(app, onto);
  app.pressDrag(x1, y1, x2, y2);
}

describe("the explorer in the window", () => {
  test("the tree shows nested folders that open and close, and a click on a note opens it", (t) =>
    withVault(t, "Ideas.md", async ({ app }) => {
      await waitFor("the top level", sameRows(app, ["Work", "Ideas"]));
      await (await row(app, "Work")).click();
      await waitFor("Work opened", sameRows(app, ["Work", "Deep", "Plan", "Ideas"]));
      await (await row(app, "Deep")).click();
      await waitFor("Deep opened", sameRows(app, ["Work", "Deep", "Inner", "Plan", "Ideas"]));
      assert.equal(await (await row(app, "Deep")).getAttribute("aria-expanded"), "true");
      await (await row(app, "Inner")).click();
      await waitFor("Inner in the editor", () => statusPath(app).then((path) => path === "Work/Deep/Inner.md"));
      await (await row(app, "Work")).click();
      await waitFor("Work closed", sameRows(app, ["Work", "Ideas"]));

      // The left rail's recent notes, newest first, open a note from their row.
      await (await find(app, ".sidebar-collapsible .sidebar-section-toggle")).click();
      const recent = await app.driver.executeScript(
        "return [...document.querySelectorAll('.recent-note-open strong')].map((title) => title.textContent)",
      );
      assert.deepEqual(recent, ["Inner", "Ideas"]);
      await (await find(app, ".recent-note-open:not(.active)")).click();
      await waitFor("Ideas in the editor again", () => statusPath(app).then((path) => path === "Ideas.md"));
    }));

  test("a new folder and a new note are made on disk, the folder's name checked as it is typed", (t) =>
    withVault(t, "Ideas.md", async ({ app, vault, disk }) => {
      await (await row(app, "Work")).click();
      await (await footerButton(app, "新建文件夹")).click();
      const field = await promptField(app);
      await field.sendKeys("a/b");
      const error = await find(app, "#input-dialog-error");
      assert.equal(await error.getText(), "名称不能包含路径符、系统保留字符或以点开头");
      await answerPrompt(app, "Drafts", "创建");
      await waitFor("the folder on disk", () => existsSync(join(vault, "Work/Drafts")));
      assert.ok(statSync(join(vault, "Work/Drafts")).isDirectory());
      await waitFor("the folder in the tree", async () => (await rowNames(app)).includes("Drafts"));

      await (await find(app, ".sidebar-top .new-note")).click();
      await waitFor("the new note in the editor", () => statusPath(app).then((path) => path === "Larkpen Notes/未命名笔记.md"));
      assert.equal(disk("Larkpen Notes/未命名笔记.md"), "---\n\ntags: []\n---\n\n# 未命名笔记\n\n");
      await (await find(app, ".sidebar-top .new-note")).click();
      await waitFor("the second new note", () => statusPath(app).then((path) => path === "Larkpen Notes/未命名笔记 1.md"));
    }));

  test("renaming the folder that holds the open note keeps editing it at its new path; a taken name is refused", (t) =>
    withVault(t, "Work/Plan.md", async ({ app, vault, disk }) => {
      await typeAtEnd(app, " typed");
      await (await row(app, "Work")).click();
      await (await footerButton(app, "重命名所选项")).click();
      assert.equal(await (await find(app, "#input-dialog-value")).getAttribute("value"), "Work");
      await answerPrompt(app, "Jobs", "重命名");
      await waitFor("the note at its new path", () => statusPath(app).then((path) => path === "Jobs/Plan.md"));
      assert.equal(disk("Jobs/Plan.md"), "# Plan\n\nmeet at noon typed\n");
      assert.equal(existsSync(join(vault, "Work")), false);

      await typeAtEnd(app, " and more");
      await waitFor("the edit at the new path", () => disk("Jobs/Plan.md") === "# Plan\n\nmeet at noon typed and more\n");
      assert.equal(existsSync(join(vault, "Work")), false);

      await (await row(app, "Jobs")).click();
      await (await footerButton(app, "重命名所选项")).click();
      await answerPrompt(app, "Ideas.md", "重命名");
      await waitFor("the refusal", async () => (await textOf(app, await find(app, ".vault-error"))) === "同名文件或文件夹已经存在");
      assert.equal(await statusPath(app), "Jobs/Plan.md");
      assert.deepEqual(readdirSync(vault).sort(), ["Ideas.md", "Jobs"]);
    }));

  test("a real mouse drag moves a note onto a folder, a folder onto a folder and a note onto the root; the editor takes no row, and still takes files", (t) =>
    withVault(
      t,
      "Ideas.md",
      async ({ app, vault, disk }) => {
        await typeAtEnd(app, " typed");
        // The rows by depth, in any order (siblings sort by time): each drag starts once the tree shows the last move.
        const shape = (...rows) => async () => {
          const shown = await app.driver.executeScript(
            "return [...document.querySelectorAll('.native-tree [role=treeitem]')].map((row) => row.getAttribute('aria-level') + ' ' + row.querySelector('.tree-open').textContent)",
          );
          return JSON.stringify(shown.sort()) === JSON.stringify(rows.sort());
        };
        await waitFor("the top level", shape("1 Archive", "1 Work", "1 Ideas"));
        await dragRow(app, "Ideas", "Work");
        await waitFor("the note in the folder", () => existsSync(join(vault, "Work/Ideas.md")));
        await waitFor("the open note at its new path", () => statusPath(app).then((path) => path === "Work/Ideas.md"));
        assert.equal(disk("Work/Ideas.md"), "# Ideas\n\nsome ideas typed\n");
        await waitFor("the folder opened with the note", shape("1 Archive", "1 Work", "2 Deep", "2 Ideas", "2 Plan"));

        await dragRow(app, "Deep", "Archive");
        await waitFor("the folder in the other folder", () => existsSync(join(vault, "Archive/Deep/Inner.md")));
        assert.equal(existsSync(join(vault, "Work/Deep")), false);
        await waitFor("the target folder opened", shape("1 Archive", "2 Deep", "2 Old", "1 Work", "2 Ideas", "2 Plan"));

        await dragRow(app, "Ideas", null);
        await waitFor("the note back at the root", () => existsSync(join(vault, "Ideas.md")));
        assert.equal(existsSync(join(vault, "Work/Ideas.md")), false);
        await waitFor("the open note at the root", () => statusPath(app).then((path) => path === "Ideas.md"));

        // A row let go over the editor moves nothing and writes nothing into the note.
        await waitFor("the note at the top level", shape("1 Archive", "2 Deep", "2 Old", "1 Work", "2 Plan", "1 Ideas"));
        const editor = await app.driver.executeScript(`
          const box = document.querySelector(".cm-content").getBoundingClientRect();
          return [box.left + box.width / 2, box.top + Math.min(box.height / 2, 40)];`);
        await dragRow(app, "Plan", editor);
        // A files drop from the desktop onto the editor still takes the attachment road.
        const desktop = join(freshFolder("desktop"), "trip notes.txt");
        writeFileSync(desktop, "from the desktop");
        assert.equal(app.dropFiles(...editor, [desktop]), "dropped");
        const link = "[trip notes.txt](./trip notes.txt)";
        await waitFor("the dropped file linked", () => disk("Ideas.md").includes(link));
        assert.equal(disk("trip notes.txt"), "from the desktop");
        const words = (text) => text.split(/\s+/).filter(Boolean);
        assert.deepEqual(words(disk("Ideas.md").replace(link, "")), words("# Ideas\n\nsome ideas typed\n"));
        assert.ok(existsSync(join(vault, "Work/Plan.md")));
      },
      { ...files, "Archive/Old.md": "# Old\n" },
    ));

  test("deleting the open note asks first, then removes it and opens the first note of the list", (t) =>
    withVault(t, "Ideas.md", async ({ app, vault }) => {
      await (await footerButton(app, "删除所选项")).click();
      const dialog = await find(app, ".confirm-dialog");
      assert.match(await dialog.getText(), /删除笔记？/);
      assert.match(await dialog.getText(), /删除“Ideas.md”？这会从 Vault 中移除这个 Markdown 文件。/);
      await (await find(app, ".confirm-cancel")).click();
      assert.ok(existsSync(join(vault, "Ideas.md")));

      await (await footerButton(app, "删除所选项")).click();
      await (await find(app, ".confirm-danger")).click();
      await waitFor("the note gone from disk", () => !existsSync(join(vault, "Ideas.md")));
      await waitFor("another note open", () => statusPath(app).then((path) => path !== "Ideas.md" && path !== ""));
      await waitFor("the row gone", async () => !(await rowNames(app)).includes("Ideas"));
    }));
});

/** Clicks the middle of the element that the selector finds, with the real pointer. */
async function clickWithPointer(app, css) {
  const [x, y] = await waitFor(`the place of ${css}`, () =>
    app.driver.executeScript(
      `const box = document.querySelector(arguments[0])?.getBoundingClientRect();
       return box && box.width > 0 ? [box.left + box.width / 2, box.top + box.height / 2] : null;`,
      css,
    ),
  );
  app.pressDrag(x, y, x, y);
}

describe("a note renamed through the explorer", () => {
  test("shows its new name in the title field and its heading, and leaving the title field keeps the name", async (t) => {
    // A first day: the empty vault's placeholder note, written by its first edit.
    const { dataHome, vault, disk } = await prepare({});
    const app = await open(dataHome, "Larkpen Notes/未命名笔记.md");
    const titleField = () => app.driver.executeScript("return document.querySelector('.title-input').value");
    const notes = () => readdirSync(join(vault, "Larkpen Notes")).sort();
    try {
      await clickWithPointer(app, ".cm-content .cm-line:last-child");
      await app.typeKeys(20, "Deep water");
      await waitFor("the note on disk", () => existsSync(join(vault, "Larkpen Notes/未命名笔记.md")) && disk("Larkpen Notes/未命名笔记.md").includes("Deep water"));
      // The tree lists the new file once it reads the vault again; its folder opens with a click.
      await waitFor(
        "the note's row",
        async () => {
          if ((await rowNames(app)).includes("未命名笔记")) return true;
          const closed = await app.driver.executeScript(
            "return [...document.querySelectorAll('.native-tree [role=treeitem][aria-expanded=false]')].some((row) => row.querySelector('.tree-open').textContent === 'Larkpen Notes')",
          );
          if (closed) {
            const [x, y] = await pointOf(app, "Larkpen Notes");
            app.pressDrag(x, y, x, y);
          }
          return false;
        },
        { interval: 300 },
      );
      const [x, y] = await pointOf(app, "未命名笔记");
      app.pressDrag(x, y, x, y);
      await clickWithPointer(app, '.vault-explorer-actions button[aria-label="重命名所选项"]');
      await promptField(app);
      // The prompt holds the old name, selected: the keys type it over, and Enter renames.
      await app.typeKeys(20, "The Well\n");
      await waitFor("the note at its new path", () => statusPath(app).then((path) => path === "Larkpen Notes/The Well.md"));
      await waitFor("the new name in the title field", async () => (await titleField()) === "The Well");
      await waitFor("the new name as the note's heading", () => disk("Larkpen Notes/The Well.md").startsWith("# The Well\n\n"));
      assert.match(disk("Larkpen Notes/The Well.md"), /^# The Well\n\n+Deep water\n?$/);

      // Leaving the title field, changed or not, names the file after the title: the name the rename gave.
      await clickWithPointer(app, ".title-input");
      await app.typeKeys(20, "\n");
      await waitFor("the editor focused", () => app.driver.executeScript("return document.activeElement?.closest('.cm-editor') !== null"));
      await sleep(1500); // longer than the autosave pause
      assert.deepEqual(notes(), ["The Well.md"]);
      assert.equal(await statusPath(app), "Larkpen Notes/The Well.md");
      assert.equal(await titleField(), "The Well");
    } catch (error) {
      await saveScreenshot(app, t, t.name).catch(() => {});
      throw error;
    } finally {
      await app.stop();
    }
  });
});

describe("the search in the window", () => {
  test("typing lists the vault's hits, a click opens the hit's note at its line, and Escape clears the field", (t) =>
    withVault(t, "Ideas.md", async ({ app }) => {
      await (await find(app, ".cm-content")).click();
      await app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys("f").keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
      await waitFor("the focused search field", () =>
        app.driver.executeScript("return document.activeElement === document.querySelector('.topbar input.search')"),
      );
      assert.equal(await app.driver.executeScript("return document.querySelector('.search-wrap kbd').textContent"), "Shift+Ctrl+F");

      const field = await find(app, ".topbar input.search");
      await field.sendKeys("noon");
      const hit = await find(app, ".search-results button");
      // The window speaks the system's language, English here.
      assert.equal(await textOf(app, hit), "Planmeet at noonWork/Plan.md · line 3");
      assert.equal(await textOf(app, await find(app, ".search-results [role=status]")), "1 results");
      await hit.click();
      await waitFor("the hit's note in the editor", () => statusPath(app).then((path) => path === "Work/Plan.md"));
      await waitFor("the cursor on the hit's line", () =>
        app.driver
          .executeScript("return getSelection().anchorNode?.parentElement?.closest('.cm-line')?.textContent ?? ''")
          .then((line) => line.includes("meet at noon")),
      );
      assert.equal(await field.getAttribute("value"), "");
      assert.equal(await hasElement(app, ".search-results")(), false);

      await app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys("f").keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
      await field.sendKeys("nothing like this");
      await waitFor("no results", async () => (await hasElement(app, ".search-empty")()));
      await field.sendKeys(Key.ESCAPE);
      assert.equal(await field.getAttribute("value"), "");
      assert.equal(await app.driver.executeScript("return document.activeElement === arguments[0]", field), false);
    }));
});
