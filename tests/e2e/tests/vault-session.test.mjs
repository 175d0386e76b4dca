// The road of one edit in the real window: typing reaches the file, an outside
// change becomes a conflict resolved each way, closing writes what is pending,
// and a crash leaves a recovery copy that the next start offers back. Reloads
// and renames never put an unread note in the editor, a failed read keeps the
// text, and a restore never overwrites a newer disk text unseen.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, statSync, truncateSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";
import { sleep, waitFor } from "../support/app.mjs";
import { click, hasElement, statusPath, TYPE_AT_END, typeAtEnd, vaultWindows } from "../support/vault.mjs";

const require = createRequire(import.meta.url);
const { Key } = require("selenium-webdriver");

const windows = vaultWindows();
const { prepare, invokeInVault } = windows;
const open = (dataHome, notePath = "Notes/A.md") => windows.open(dataHome, notePath);

/**
 * Arms the page: the first time the editor shows an empty text it can be
 * typed in, the text is typed there at once, as a user typing on would.
 */
async function typeIntoEmptyEditor(app, text) {
  await app.driver.executeScript(
    `const content = document.querySelector(".cm-content");
     const observer = new MutationObserver(() => {
       // An empty text shows the placeholder, and only then.
       if (!content.querySelector(".cm-placeholder") || content.getAttribute("aria-readonly") === "true") return;
       observer.disconnect();
       content.focus();
       document.execCommand("insertText", false, arguments[0]);
     });
     observer.observe(content, { childList: true, subtree: true, characterData: true, attributes: true });`,
    text,
  );
}

const editorText = (app) => app.driver.executeScript("return document.querySelector('.cm-content').textContent");

/** Another program changes the note; its time is set clearly apart from the page's own saves. */
function changeOutside(vault, path, text) {
  writeFileSync(join(vault, path), text);
  const later = new Date(Date.now() + 120_000);
  utimesSync(join(vault, path), later, later);
}

describe("the vault session in the window", () => {
  test("an edit reaches the file on disk", async () => {
    const { dataHome, disk } = await prepare({ "Notes/A.md": "# A\n\nfirst line\n" });
    const app = await open(dataHome);
    try {
      await typeAtEnd(app, " and more");
      await waitFor("the edit on disk", () => disk("Notes/A.md") === "# A\n\nfirst line and more\n");
      await waitFor("the saved label", () =>
        app.driver.executeScript("return document.querySelector('.save-state.saved') !== null"),
      );
    } finally {
      await app.stop();
    }
  });

  for (const [button, expectOnDisk, expectCopy] of [
    ["重新加载磁盘版本", "# A\n\nfrom outside\n", false],
    ["另存为副本", "# A\n\nfrom outside\n", true],
    ["保留并覆盖", "# A\n\nfirst line typed\n", false],
  ]) {
    test(`an outside change shows the conflict, and "${button}" resolves it`, async () => {
      const { dataHome, vault, disk } = await prepare({ "Notes/A.md": "# A\n\nfirst line\n" });
      const app = await open(dataHome);
      try {
        changeOutside(vault, "Notes/A.md", "# A\n\nfrom outside\n");
        await typeAtEnd(app, " typed");
        await waitFor("the conflict banner", hasElement(app, ".conflict-banner"));
        assert.ok(await hasElement(app, ".diff-panel")());
        assert.equal(disk("Notes/A.md"), "# A\n\nfrom outside\n");

        await click(app, button);
        if (button === "保留并覆盖") {
          await waitFor("the confirmation", hasElement(app, ".confirm-danger"));
          await (await app.driver.findElement({ css: ".confirm-danger" })).click();
        }
        await waitFor("the conflict to close", async () => !(await hasElement(app, ".conflict-banner")()));
        await waitFor("the chosen text on disk", () => disk("Notes/A.md") === expectOnDisk);
        if (expectCopy) {
          await waitFor("the local copy", () => existsSync(join(vault, "Notes/A - 本地副本.md")));
          assert.equal(disk("Notes/A - 本地副本.md"), "# A\n\nfirst line typed\n");
        }
      } finally {
        await app.stop();
      }
    });
  }

  test("the page's own saves raise no outside-change notice; a note added outside does", async () => {
    const { dataHome, vault, disk } = await prepare({ "Notes/A.md": "# A\n\nfirst line\n" });
    const app = await open(dataHome);
    try {
      await typeAtEnd(app, " saved");
      await waitFor("the edit on disk", () => disk("Notes/A.md") === "# A\n\nfirst line saved\n");
      await sleep(2 * 3000 + 500); // two polls of the listing
      assert.equal(await hasElement(app, ".external-change")(), false);

      // A note added, then a note whose text another program changed.
      for (const change of [() => writeFileSync(join(vault, "Notes/B.md"), "# B\n"), () => changeOutside(vault, "Notes/B.md", "# B\n\nedited\n")]) {
        change();
        await waitFor("the outside-change notice", hasElement(app, ".external-change"));
        await click(app, "检测到外部变化");
        await waitFor("the notice to go", async () => !(await hasElement(app, ".external-change")()));
      }
    } finally {
      await app.stop();
    }
  });

  test("a large vault shows its load's progress, and its listing shows every change", async () => {
    const files = { "Notes/A.md": "# A\n" };
    for (let i = 0; i < 10_000; i++) files[`area-${i % 10}/folder-${i % 100}/Note ${i}.md`] = `# Note ${i}\n`;
    const { dataHome, vault } = await prepare(files);
    changeOutside(vault, "Notes/A.md", "# A\n"); // the newest note, which the window opens
    const app = await open(dataHome);
    try {
      await app.driver.executeScript(
        `window.__loadShown = [];
         new MutationObserver(() => {
           const notice = document.querySelector(".vault-loading");
           if (notice) window.__loadShown.push(notice.textContent);
         }).observe(document.body, { childList: true, subtree: true });`,
      );
      await (await app.driver.findElement({ css: 'button[aria-label="刷新 Vault"]' })).click();
      await waitFor("the progress notice", () => app.driver.executeScript("return window.__loadShown.length > 0"));
      assert.equal(await app.driver.executeScript("return window.__loadShown[0]"), "正在载入 Vault…");
      await waitFor("the notice to go once listed", async () => !(await hasElement(app, ".vault-loading")()));
      assert.equal(await statusPath(app), "Notes/A.md");

      // A listing as large as this one answers the same when asked again,
      // and shows a change made outside meanwhile.
      const listed = async () => {
        const answer = await app.invoke("list_entries", {});
        assert.equal(answer.ok, true);
        return answer.value;
      };
      const first = await listed();
      assert.deepEqual(await listed(), first);
      changeOutside(vault, "area-3/folder-3/Note 3.md", "# Note 3\n\nedited\n");
      const changed = await listed();
      const time = (entries) => entries.find((entry) => entry.path === "area-3/folder-3/Note 3.md").updatedAt;
      assert.notEqual(time(changed), time(first));
      assert.deepEqual(await listed(), changed);
    } finally {
      await app.stop();
    }
  });

  test("leaving the title, changed or not, commits it: it becomes the heading and the file name", async () => {
    const { dataHome, vault, disk } = await prepare({ "Notes/Plain.md": "no heading here" });
    const app = await open(dataHome, "Notes/Plain.md");
    try {
      const title = await app.driver.findElement({ css: ".title-input" });
      await title.click();
      await (await app.driver.findElement({ css: ".cm-content" })).click();
      await waitFor("the title as the heading", () => disk("Notes/Plain.md") === "# Plain\n\nno heading here\n");

      await title.clear();
      await title.sendKeys("Renamed");
      await (await app.driver.findElement({ css: ".cm-content" })).click();
      await waitFor("the renamed note", () => existsSync(join(vault, "Notes/Renamed.md")));
      assert.equal(disk("Notes/Renamed.md"), "# Renamed\n\nno heading here\n");
      assert.equal(existsSync(join(vault, "Notes/Plain.md")), false);
    } finally {
      await app.stop();
    }
  });

  test("closing the window writes the pending edit, then the program exits with 0", async () => {
    const { dataHome, disk } = await prepare({ "Notes/A.md": "# A\n\nfirst line\n" });
    const app = await open(dataHome);
    try {
      await typeAtEnd(app, " last");
      app.xwin("close");
      assert.equal(await app.waitForExit(), 0);
      assert.equal(disk("Notes/A.md"), "# A\n\nfirst line last\n");
    } finally {
      await app.stop();
    }
  });

  test("a crash during a conflict leaves a copy whose restore shows the conflict, never overwriting the newer text", async () => {
    const { dataHome, vault, disk } = await prepare({ "Notes/A.md": "# A\n\nfirst line\n" });
    const first = await open(dataHome);
    try {
      changeOutside(vault, "Notes/A.md", "# A\n\nfrom outside\n");
      await typeAtEnd(first, " unsaved");
      await waitFor("the conflict banner", hasElement(first, ".conflict-banner"));
    } finally {
      await first.stop(); // ends the program with SIGKILL
    }
    const second = await open(dataHome);
    try {
      await waitFor("the recovery offer", hasElement(second, ".recovery-banner"));
      const offer = await second.driver.executeScript("return document.querySelector('.recovery-banner').textContent");
      assert.match(offer, /发现未完成的编辑Notes\/A\.md/);
      await click(second, "恢复内容");
      await waitFor("the conflict banner with the line diff", hasElement(second, ".conflict-banner + .diff-panel"));
      await waitFor("the restored text in the editor", () => editorText(second).then((text) => text.includes("first line unsaved")));
      await sleep(1500); // longer than the autosave pause
      assert.equal(disk("Notes/A.md"), "# A\n\nfrom outside\n");

      await click(second, "保留并覆盖");
      await (await waitFor("the confirmation", () => second.driver.findElements({ css: ".confirm-danger" }).then((found) => found[0]))).click();
      await waitFor("the restored text on disk", () => disk("Notes/A.md") === "# A\n\nfirst line unsaved\n");
    } finally {
      await second.stop();
    }
  });

  test("a recovery copy that equals the note on disk is cleared without an offer", async () => {
    const { dataHome, disk } = await prepare({ "Notes/A.md": "# A\n\nfirst line\n" });
    // As after a crash between a save and the clearing of its copy.
    invokeInVault(dataHome, "save_recovery_backup", { path: "Notes/A.md", content: disk("Notes/A.md") });
    const app = await open(dataHome);
    try {
      await waitFor("the copy to be cleared", () => invokeInVault(dataHome, "list_recovery_backups").length === 0);
      assert.equal(await hasElement(app, ".recovery-banner")(), false);
    } finally {
      await app.stop();
    }
  });

  test("one undo after a title rename or a refresh never empties the note", async () => {
    const { dataHome, vault, disk } = await prepare({ "Notes/A.md": "# A\n\nfirst line\n" });
    const app = await open(dataHome);
    const undo = async () => {
      await (await app.driver.findElement({ css: ".cm-content" })).click();
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys("z").keyUp(Key.CONTROL).perform();
    };
    try {
      const title = await app.driver.findElement({ css: ".title-input" });
      await title.clear();
      await title.sendKeys("Renamed", Key.ENTER);
      await waitFor("the renamed note", () => existsSync(join(vault, "Notes/Renamed.md")));
      await waitFor("the renamed note in the editor", () =>
        app.driver.executeScript("return document.querySelector('.statusbar-path').textContent.trim() === 'Notes/Renamed.md'"),
      );
      await undo();
      await sleep(1500); // longer than the autosave pause
      assert.equal(disk("Notes/Renamed.md"), "# Renamed\n\nfirst line\n");
      assert.equal(await editorText(app), "first line");

      await (await app.driver.findElement({ css: 'button[aria-label="刷新 Vault"]' })).click();
      await sleep(500);
      await undo();
      await sleep(1500);
      assert.equal(disk("Notes/Renamed.md"), "# Renamed\n\nfirst line\n");
    } finally {
      await app.stop();
    }
  });

  // Each starts the reload and types at once, in one script, so the keystroke lands while the reload runs.
  for (const [how, startAndType] of [
    [
      "the refresh button",
      `document.querySelector('button[aria-label="刷新 Vault"]').click();`,
    ],
    [
      "Enter in the title field",
      `const title = document.querySelector(".title-input");
       title.focus();
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(title, "Renamed");
       title.dispatchEvent(new Event("input", { bubbles: true }));
       title.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`,
    ],
  ]) {
    test(`typing while ${how} reloads the vault goes onto the note's text`, async () => {
      const { dataHome, vault, disk } = await prepare({ "Notes/A.md": "# A\n\nfirst line\n" });
      const app = await open(dataHome);
      const path = how === "the refresh button" ? "Notes/A.md" : "Notes/Renamed.md";
      const heading = how === "the refresh button" ? "# A" : "# Renamed";
      try {
        await typeIntoEmptyEditor(app, " lost");
        const typed = await app.driver.executeScript(`${TYPE_AT_END} ${startAndType} return typeAtEnd(" typed");`);
        assert.equal(typed, true);
        await waitFor("the typed text on disk", () => existsSync(join(vault, path)) && disk(path).includes("typed"));
        await sleep(1500); // longer than the autosave pause
        assert.equal(disk(path), `${heading}\n\nfirst line typed\n`);
        if (path !== "Notes/A.md") assert.equal(existsSync(join(vault, "Notes/A.md")), false);
      } finally {
        await app.stop();
      }
    });
  }

  test("a failed read during a refresh keeps the note's text; typing goes onto it", async () => {
    const { dataHome, vault, disk } = await prepare({ "Notes/A.md": "# A\n\nfirst line\n" });
    const app = await open(dataHome);
    try {
      // The note turns unreadable (not UTF-8) while its time stays what the page saw.
      const file = join(vault, "Notes/A.md");
      const seen = Math.floor(statSync(file).mtimeMs);
      writeFileSync(file, Buffer.from([0x23, 0x20, 0xff, 0xfe, 0x0a]));
      // Half a millisecond in, so the float seconds cannot round down into the millisecond before.
      utimesSync(file, (seen + 0.5) / 1000, (seen + 0.5) / 1000);
      await (await app.driver.findElement({ css: 'button[aria-label="刷新 Vault"]' })).click();
      await waitFor("the read error", hasElement(app, ".vault-error"));
      assert.equal(await editorText(app), "first line");
      await typeAtEnd(app, " typed");
      await waitFor("the typed text on disk", () => disk("Notes/A.md") === "# A\n\nfirst line typed\n");
    } finally {
      await app.stop();
    }
  });

  test("a vault holding a 4 GiB note opens and lists it; opening that note says it is too large", async () => {
    const { dataHome, vault } = await prepare({ "A.md": "# A\n\nfirst line\n", "Huge.md": "" });
    // Sparse, so it costs no disk; older than A, which the window opens.
    truncateSync(join(vault, "Huge.md"), 4 * 1024 ** 3);
    const earlier = new Date(Date.now() - 120_000);
    utimesSync(join(vault, "Huge.md"), earlier, earlier);
    const app = await open(dataHome, "A.md");
    try {
      const notes = await app.invoke("list_notes", {});
      assert.equal(notes.ok, true);
      assert.deepEqual(notes.value.find((note) => note.path === "Huge.md")?.tags, []);
      const row = await waitFor("the row of the huge note", () =>
        app.driver.executeScript(
          "return [...document.querySelectorAll('.native-tree [role=treeitem]')].find((row) => row.querySelector('.tree-open').textContent === 'Huge') ?? null",
        ),
      );
      await row.click();
      await waitFor("the size error", async () =>
        (await app.driver.executeScript("return document.querySelector('.vault-error')?.textContent ?? ''")).includes(
          "笔记超过 64 MB 限制，无法打开",
        ),
      );
      assert.equal(await editorText(app), "first line");
    } finally {
      await app.stop();
    }
  });
});
