// The preview in the real window against a real vault: the note rendered
// beside the editor with its table, task list, code and vault images; a
// ticked task reaching the file; note links; web and mail links handed to the opener
// with the page staying put; raw HTML shown as text; the outline and
// search-hit jumps and the two panes scrolling together.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { utimesSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";
import { clickCurrent, find, saveScreenshot, waitFor } from "../support/app.mjs";
import { vaultWindows } from "../support/vault.mjs";

const require = createRequire(import.meta.url);
const { By, Key } = require("selenium-webdriver");

const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

const filler = Array.from({ length: 120 }, (_, i) => `Paragraph ${i + 1} of the long part.`).join("\n\n");

const TASKS = [
  "# Tasks",
  "",
  "## Today",
  "",
  "- [ ] write the report",
  "- [x] read the mail",
  "",
  "| Name | Count |",
  "| --- | --- |",
  "| apples | 3 |",
  "",
  "```js",
  "const answer = 42;",
  "```",
  "",
  "![[pixel.png]] ![[gone.png]]",
  "",
  "[[Plans|the plan]] and [[Nowhere]]",
  "",
  "[the site](https://example.com/page?q=1) and [a file](./report.pdf) and [mail us](mailto:a@example.org?subject=hi&attach=/etc/passwd)",
  "",
  "<b>not bold</b>",
  "",
  filler,
  "",
  "## Later",
  "",
  "the end",
  "",
].join("\n");

/** A note long enough that its preview fills in over many batches after it opens. */
const LONG = `# Long\n\n${Array.from({ length: 1500 }, (_, i) => `## Part ${i + 1}\n\nA calm paragraph of part ${i + 1}, with **bold** and a [[link]].\n\n- [ ] task ${i + 1}`).join("\n\n")}\n\nthe last line of the long note\n`;

/**
 * A chapter as writers keep one: a footnote in every section, half defined
 * right after it and half at the end, links by reference defined at the
 * end (the first of two definitions of a label wins), and code holding
 * `]:` inside list items.
 */
function chapter(sections) {
  const parts = ["# Chapter"];
  const late = [];
  for (let n = 1; n <= sections; n++) {
    parts.push(`## Section ${n}`, `A calm paragraph of section ${n}, with a note[^s${n}] and [the guide][Guide] for more words.`);
    if (n % 10 === 0) parts.push("1. Check it:\n\n   ```py\n   if row[0]:\n       pass\n   ```\n\n2. Done.");
    (n % 2 === 0 ? late : parts).push(`[^s${n}]: The note of section ${n}.`);
  }
  parts.push("## Notes", ...late, "[^late]: The late note, called by nothing yet.", "[guide]: https://example.com/guide", "[guide]: https://example.com/second");
  return `${parts.join("\n\n")}\n`;
}

const CHAPTER_SECTIONS = 600;

/** A note long enough that its preview is still filling in for a good while after it opens. */
const FILLING = `# Filling\n\n- [ ] the first task\n\n[[Plans|the plan]] to read\n\n${Array.from({ length: 30000 }, (_, i) => `## Part ${i + 1}\n\nA calm paragraph of part ${i + 1}, with **bold** words in it.`).join("\n\n")}\n`;

const windows = vaultWindows();

/** A window on a vault whose newest note, shown first, is the task note. */
async function openTasks(t, body, more = {}) {
  const { dataHome, vault, disk } = await windows.prepare({
    "Notes/Tasks.md": TASKS,
    "Notes/pixel.png": PIXEL,
    "Notes/Plans.md": "# Plans\n\nthe plans themselves\n",
    "Notes/Journal.md": `# Journal\n\n${filler}\n\nwe met at the harbour at dusk\n`,
    "Long.md": LONG,
    ...more,
  });
  const earlier = new Date(Date.now() - 3_600_000);
  for (const path of ["Notes/Plans.md", "Notes/Journal.md", "Long.md", ...Object.keys(more)]) utimesSync(join(vault, path), earlier, earlier);
  const app = await windows.open(dataHome, "Notes/Tasks.md");
  try {
    await waitFor("the preview", () => page(app, "return document.querySelector('article.markdown-preview h2') !== null"));
    await body(app, disk);
  } catch (error) {
    await saveScreenshot(app, t, t.name).catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
}

const page = (app, script, ...args) => app.driver.executeScript(script, ...args);
const preview = (app, css) => app.driver.findElement(By.css(`article.markdown-preview ${css}`));

/** Opens the note of this title from the tree and waits for the editor to show it. */
async function openFromTree(app, title, text) {
  await (await app.driver.findElement(By.xpath(`//*[contains(@class, 'tree-open')][. = '${title}']`))).click();
  await waitFor(`the note ${title} in the editor`, () => page(app, "return document.querySelector('.cm-content')?.textContent.includes(arguments[0]) ?? false", text));
}

/** The editor line that holds the text cursor. */
const cursorLine = (app) =>
  page(
    app,
    `const node = getSelection().anchorNode;
     const element = node instanceof Element ? node : node?.parentElement;
     return element?.closest(".cm-line")?.textContent ?? null;`,
  );

describe("the preview in the window", () => {
  test("split view renders the note beside the editor: headings, lists, table, code, vault images, raw HTML as text", (t) =>
    openTasks(t, async (app) => {
      const shown = await page(
        app,
        `const article = document.querySelector("article.markdown-preview");
         return {
           split: document.querySelector(".document-body.split .markdown-editor") !== null,
           headings: [...article.querySelectorAll("h2")].map((h) => h.textContent),
           tasks: [...article.querySelectorAll("li input[type=checkbox]")].map((box) => box.checked),
           cells: [...article.querySelectorAll("td")].map((cell) => cell.textContent),
           code: article.querySelector("pre code")?.textContent,
           bold: article.querySelector("b"),
           text: article.textContent,
         };`,
      );
      assert.equal(shown.split, true);
      assert.deepEqual(shown.headings, ["Today", "Later"]);
      assert.deepEqual(shown.tasks, [false, true]);
      assert.deepEqual(shown.cells, ["apples", "3"]);
      assert.equal(shown.code, "const answer = 42;\n");
      assert.equal(shown.bold, null);
      assert.match(shown.text, /<b>not bold<\/b>/);
      // The vault image loads through the back end; the one the vault lacks shows its text.
      await waitFor("the vault image", () =>
        page(app, `const img = document.querySelector("article.markdown-preview img[alt='pixel.png']");
                   return img !== null && img.src.startsWith("data:image/png;base64,") && img.complete && img.naturalWidth === 1;`),
      );
      assert.equal(await (await preview(app, ".missing-image")).getText(), "图片不可用：gone.png");
    }));

  test("ticking a task box changes the file on disk after the autosave", (t) =>
    openTasks(t, async (app, disk) => {
      await (await preview(app, "li input[type=checkbox]")).click();
      await waitFor("the tick on disk", () => disk("Notes/Tasks.md").includes("- [x] write the report\n- [x] read the mail\n"));
      assert.equal(disk("Notes/Tasks.md"), TASKS.replace("- [ ] write the report", "- [x] write the report"));
      assert.equal(await page(app, "return document.querySelector('.cm-content').textContent.includes('- [x] write the report')"), true);
    }));

  test("a note link opens the other note; one that names no note shows the error text", (t) =>
    openTasks(t, async (app) => {
      await (await app.driver.findElement(By.linkText("Nowhere"))).click();
      await waitFor("the error text", () =>
        page(app, "return document.querySelector('.vault-error')?.textContent === '未找到链接笔记：Nowhere'"),
      );
      await (await app.driver.findElement(By.linkText("the plan"))).click();
      await waitFor("the linked note", () =>
        page(app, "return document.querySelector('.statusbar-path')?.textContent.trim() === 'Notes/Plans.md'"),
      );
      assert.equal(await page(app, "return document.querySelector('article.markdown-preview').textContent"), "the plans themselves");
    }));

  test("web and mail links go to the system opener, a mail link with its plain fields only, and no link navigates the page", (t) =>
    openTasks(t, async (app) => {
      const address = await page(app, "return location.href");
      await (await app.driver.findElement(By.linkText("the site"))).click();
      await waitFor("the opener", () => app.openerLog().length > 0);
      await (await app.driver.findElement(By.linkText("mail us"))).click();
      await waitFor("the mail program", () => app.openerLog().length > 1);
      await (await app.driver.findElement(By.linkText("a file"))).click();
      // Each click has been handled once the page answers a later call.
      await app.invoke("list_notes", {});
      assert.deepEqual(app.openerLog(), ["https://example.com/page?q=1", "mailto:a@example.org?subject=hi"]);
      assert.equal(await page(app, "return location.href"), address);
      assert.equal(await page(app, "return document.querySelector('article.markdown-preview') !== null"), true);
    }));

  test("an outline entry puts the editor's cursor on its heading", (t) =>
    openTasks(t, async (app) => {
      // The outline is the rail's last section, whatever the language names it.
      const toggles = await app.driver.findElements(By.css(".rail .sidebar-section-toggle"));
      await toggles.at(-1).click();
      const entry = await waitFor("the outline", async () => {
        for (const button of await app.driver.findElements(By.css(".sidebar-outline button"))) {
          if ((await button.getText()).replace(/\s+/g, "") === "H2Later") return button;
        }
        return null;
      });
      await entry.click();
      await waitFor("the cursor on the heading", async () => (await cursorLine(app)) === "## Later");
    }));

  test("a search hit far down another note opens it with the hit's line in view", (t) =>
    openTasks(t, async (app) => {
      await (await app.driver.findElement(By.css(".topbar input.search"))).sendKeys("harbour");
      const hit = await waitFor("the hit", async () => (await app.driver.findElements(By.css(".search-results button")))[0]);
      await hit.click();
      await waitFor("the cursor on the hit's line", async () => (await cursorLine(app)) === "we met at the harbour at dusk");
      // The editor puts a newly opened note's scroll position back in a later frame; the jump must outlast it.
      await app.driver.executeAsyncScript("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(done));");
      const place = await page(
        app,
        `const scroller = document.querySelector(".cm-scroller").getBoundingClientRect();
         const line = getSelection().anchorNode.parentElement.closest(".cm-line").getBoundingClientRect();
         return { scroller: [scroller.top, scroller.bottom], line: [line.top, line.bottom] };`,
      );
      const middle = (place.line[0] + place.line[1]) / 2;
      assert.ok(middle > place.scroller[0] && middle < place.scroller[1], `the line in view: ${JSON.stringify(place)}`);
    }));

  // Right after the note opens, so the editor's restore of its scroll position is still due.
  test("in split view the editor follows the preview's scrolling, and the preview the editor's", (t) =>
    openTasks(t, async (app) => {
      const scrolled = () =>
        page(app, `const scroller = document.querySelector(".cm-scroller");
                   const article = document.querySelector("article.markdown-preview");
                   return { editor: scroller.scrollTop, preview: article.scrollTop,
                            editorRange: scroller.scrollHeight - scroller.clientHeight,
                            previewRange: article.scrollHeight - article.clientHeight };`);
      const start = await scrolled();
      assert.ok(start.editorRange > 0 && start.previewRange > 0, `both panes scroll: ${JSON.stringify(start)}`);
      await page(app, "const a = document.querySelector('article.markdown-preview'); a.scrollTop = a.scrollHeight;");
      // The editor measures its lines as they come into view, so its range is read again each time.
      await waitFor("the editor to follow", async () => {
        const now = await scrolled();
        return now.editor > now.editorRange * 0.9;
      });
      await page(app, "document.querySelector('.cm-scroller').scrollTop = 0;");
      await waitFor("the preview to follow", async () => (await scrolled()).preview < 5);
    }));

  test("fast typing: the preview catches up with the text typed above the rest of the note", (t) =>
    openTasks(t, async (app) => {
      // Typed with real key presses at the start of the note, above the tasks, as fast as the driver sends them.
      await (await app.driver.findElement(By.css(".cm-content"))).click();
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).perform();
      await app.driver.actions().sendKeys("Typed fast", Key.ENTER, Key.ENTER, "- [ ] a new task", Key.ENTER, Key.ENTER).perform();
      await waitFor("the preview to show the typed text", () =>
        page(app, `const article = document.querySelector("article.markdown-preview");
                   const items = [...article.querySelectorAll("li")].map((li) => li.textContent.trim());
                   return article.textContent.includes("Typed fast") && items.includes("a new task");`),
      );
    }));

  test("a long note opened with a click takes keys at once, and its preview then fills in to its last line with them", (t) =>
    openTasks(t, async (app) => {
      await (await app.driver.findElement(By.xpath("//*[contains(@class, 'tree-open')][starts-with(., 'Long')]"))).click();
      await waitFor("the long note in the editor", () => page(app, "return document.querySelector('.cm-content')?.textContent.includes('Part 1') ?? false"));
      await (await app.driver.findElement(By.css(".cm-content"))).click();
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).perform();
      await app.driver.actions().sendKeys("Typed at once", Key.ENTER, Key.ENTER).perform();
      await waitFor("the keys in the editor", () => page(app, "return document.querySelector('.cm-line')?.textContent === 'Typed at once'"));
      await waitFor(
        "the whole preview",
        () =>
          page(app, `const article = document.querySelector("article.markdown-preview");
                     return article.querySelector(".preview-pending") === null && article.textContent.includes("the last line of the long note");`),
        { timeout: 60000, interval: 200 },
      );
      const shown = await page(app, `const article = document.querySelector("article.markdown-preview");
        return { first: article.querySelector("p")?.textContent, parts: article.querySelectorAll("h2").length, boxes: article.querySelectorAll("input[type=checkbox]").length };`);
      assert.deepEqual(shown, { first: "Typed at once", parts: 1500, boxes: 1500 });
    }));

  test("a preview closed and opened again on another long note shows that note whole, nothing of the one before, and follows its keys", (t) =>
    openTasks(
      t,
      async (app) => {
        const whole = (last) =>
          waitFor(
            `the whole preview down to "${last}"`,
            () =>
              page(app, `const article = document.querySelector("article.markdown-preview");
                         return article !== null && article.querySelector(".preview-pending") === null && article.textContent.includes(arguments[0]);`, last),
            { timeout: 60000, interval: 200 },
          );
        const viewMode = async (title, css) => {
          await (await app.driver.findElement(By.xpath("//button[. = '视图']"))).click();
          await (await find(app, `button[title="${title}"]`)).click();
          await waitFor(`the ${css} view`, () => page(app, "return document.querySelector(arguments[0]) !== null", css));
        };
        await openFromTree(app, "Long", "Part 1");
        await waitFor("the long note's preview", () => page(app, `return document.querySelector("article.markdown-preview")?.textContent.includes("Part 1") ?? false`));
        // The preview goes with the edit view while it still fills in; the next one is made for another note.
        await viewMode("编辑模式", ".document-body.edit");
        await openFromTree(app, "Other", "Piece 1 of the other note");
        await viewMode("双栏模式", ".document-body.split");
        await whole("the last line of the other note");
        const shown = await page(app, `const article = document.querySelector("article.markdown-preview");
          return { pieces: article.querySelectorAll("h2").length, before: article.textContent.includes("A calm paragraph of part") };`);
        assert.deepEqual(shown, { pieces: 900, before: false });
        // The keyboard follows the pointer here (there is no window manager).
        const [x, y] = await page(app, `const box = document.querySelector(".statusbar").getBoundingClientRect(); return [box.left + 40, box.top + box.height / 2];`);
        app.pointTo(x, y);
        await (await app.driver.findElement(By.css(".cm-content"))).click();
        await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).perform();
        await app.typeKeys(40, "Typed after\n\n");
        await waitFor("the keys in the preview", () => page(app, `return document.querySelector("article.markdown-preview p")?.textContent === "Typed after"`), {
          timeout: 30000,
        });
      },
      { "Other.md": `# Other\n\n${Array.from({ length: 900 }, (_, i) => `## Piece ${i + 1}\n\nPiece ${i + 1} of the other note, told calmly.`).join("\n\n")}\n\nthe last line of the other note\n` },
    ));

  test("a long chapter typed into with real key presses ends with the footnotes numbered and the links resolved as one render makes them", (t) =>
    openTasks(
      t,
      async (app, disk) => {
        await openFromTree(app, "Chapter", "Section 1");
        // The keyboard follows the pointer here (there is no window manager).
        const [x, y] = await page(app, `const box = document.querySelector(".statusbar").getBoundingClientRect(); return [box.left + 40, box.top + box.height / 2];`);
        app.pointTo(x, y);
        await (await app.driver.findElement(By.css(".cm-content"))).click();
        await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).perform();
        const typed = "First[^late] and [a guide][GUIDE] here.\n\n";
        await app.typeKeys(40, typed);
        await waitFor("the typing on disk", () => disk("Chapter.md").includes(`\n${typed}## Section 1\n`), { timeout: 30000 });
        const shown = await waitFor(
          "the preview to show the typed text",
          () =>
            page(app, `const article = document.querySelector("article.markdown-preview");
                       if (article.querySelector(".preview-pending") || !article.querySelector("p")?.textContent.startsWith("First")) return null;
                       const notes = [...article.querySelectorAll("section.footnotes li")];
                       return {
                         calls: [...article.querySelectorAll("sup a")].map((a) => [a.textContent, a.getAttribute("href")]),
                         notes: notes.map((li) => li.id),
                         firstNote: notes[0]?.textContent.trim(),
                         guide: [...article.querySelectorAll("a")].filter((a) => a.textContent === "a guide").map((a) => a.getAttribute("href")),
                       };`),
          { timeout: 60000, interval: 200 },
        );
        // The typed call comes first, so every other footnote moves one number on.
        const keys = ["late", ...Array.from({ length: CHAPTER_SECTIONS }, (_, i) => `s${i + 1}`)];
        assert.deepEqual(shown.calls, keys.map((key, i) => [String(i + 1), `#user-content-fn-${key}`]));
        assert.deepEqual(shown.notes, keys.map((key) => `user-content-fn-${key}`));
        assert.match(shown.firstNote, /^The late note, called by nothing yet\./);
        assert.deepEqual(shown.guide, ["https://example.com/guide"]);
      },
      { "Chapter.md": chapter(CHAPTER_SECTIONS) },
    ));

  test("on a long preview still filling in, a tick reaches the file and a note link opens its note", (t) =>
    openTasks(
      t,
      async (app, disk) => {
        await openFromTree(app, "Filling", "the first task");
        const box = await waitFor("the first task's box", async () => (await app.driver.findElements(By.css("article.markdown-preview li input[type=checkbox]")))[0]);
        assert.equal(await page(app, "return document.querySelector('article.markdown-preview .preview-pending') !== null"), true, "the preview is still filling in");
        await box.click();
        await waitFor("the tick on disk", () => disk("Filling.md").startsWith("# Filling\n\n- [x] the first task\n"), { timeout: 30000 });
        assert.equal(disk("Filling.md"), FILLING.replace("- [ ] the first task", "- [x] the first task"));
        await clickCurrent(app, By.linkText("the plan"));
        await waitFor("the linked note", () => page(app, "return document.querySelector('.statusbar-path')?.textContent.trim() === 'Notes/Plans.md'"));
      },
      { "Filling.md": FILLING },
    ));

  test("a tick right after fast typing changes the line of the box clicked, even while the preview is behind", (t) =>
    openTasks(t, async (app, disk) => {
      // A new task typed above the others shifts the box numbers of the text; the box beside "read the mail" must still tick that line.
      await (await app.driver.findElement(By.css(".cm-content"))).click();
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).perform();
      await app.driver.actions().sendKeys(Key.ENTER, Key.ARROW_UP, "- [ ] typed task").perform();
      await clickCurrent(
        app,
        By.xpath("//article[contains(@class, 'markdown-preview')]//li[contains(., 'read the mail')]/input[@type='checkbox']"),
      );
      const tasks = () => disk("Notes/Tasks.md").split("\n").filter((line) => line.startsWith("- ["));
      await waitFor("the typing and the tick on disk", () => tasks().length === 3 && tasks().includes("- [ ] read the mail"));
      assert.deepEqual(tasks(), ["- [ ] typed task", "- [ ] write the report", "- [ ] read the mail"]);
    }));
});

/** Six paragraphs, then a details block around a fence with a blank line in it, and the shortest body that once broke a piece's cut. */
const DETAILS = [
  "# Details",
  ...Array.from({ length: 6 }, (_, i) => `Paragraph ${i + 1} before the details, long enough to be a piece of its own when the note is cut finely.`),
  "<details>\n<summary>the code</summary>\n\n```sh\nmake\n\nmake test\n```\n\n</details>",
  "<v>\n```\n\n```\n\n:",
  "the line after it all",
].join("\n\n");

/** A note with a block quote amid paragraphs, long enough to be cut into pieces. */
const QUOTED = `# Quoted\n\n${filler}\n\n> a quote the page cannot lay down\n\n${filler}\n\nthe last paragraph\n`;

/** Page script: the page cannot make a block quote's element, as if its renderer failed on one. */
const NO_QUOTES = `(() => { const make = Document.prototype.createElement; Document.prototype.createElement = function (name, options) { if (String(name).toLowerCase() === "blockquote") throw new TypeError("no block quotes here"); return make.call(this, name, options); }; })();`;

/** The window shows its header, the editor with `text`, and a settled preview that holds `css`. */
const windowWhole = (app, text, css) =>
  page(
    app,
    `const article = document.querySelector("article.markdown-preview[data-settled='true']");
     return document.querySelector(".app-shell .app-header") !== null &&
       (document.querySelector(".cm-content")?.textContent.includes(arguments[0]) ?? false) &&
       document.querySelector(".region-fault") === null &&
       article?.querySelector(arguments[1]) != null;`,
    text,
    css,
  );

describe("a note the preview cannot render as one", () => {
  /** A window on a vault whose newest note is `path`, opened, closed, and opened again at the next start. */
  async function openTwice(t, path, text, body, env = {}) {
    const { dataHome, vault, disk } = await windows.prepare({ "Other.md": "# Other\n", [path]: text });
    const earlier = new Date(Date.now() - 3_600_000);
    utimesSync(join(vault, "Other.md"), earlier, earlier);
    for (const round of ["first", "next"]) {
      const app = await windows.open(dataHome, path, { env });
      try {
        await body(app, disk, round);
      } catch (error) {
        await saveScreenshot(app, t, `${t.name} ${round}`).catch(() => {});
        throw error;
      } finally {
        await app.stop();
      }
    }
  }

  test("a details block around a fence with a blank line opens whole, at the next start too", (t) =>
    openTwice(t, "Details.md", DETAILS, async (app) => {
      await waitFor("the whole window with the preview", () => windowWhole(app, "Paragraph 1 before", "pre code"), { timeout: 30000 });
      const shown = await page(
        app,
        `const article = document.querySelector("article.markdown-preview");
         return { code: [...article.querySelectorAll("pre code")].map((code) => code.textContent), text: article.textContent };`,
      );
      assert.equal(shown.code[0], "make\n\nmake test\n");
      assert.match(shown.text, /<details>/);
      assert.match(shown.text, /Paragraph 6 before the details/);
      assert.match(shown.text, /the line after it all/);
    }));

  test("a piece the page cannot render shows as its text in its place; the note takes keys and saves, at the next start too", (t) =>
    openTwice(
      t,
      "Quoted.md",
      QUOTED,
      async (app, disk, round) => {
        await waitFor("the whole window with the quote's text in the preview", () => windowWhole(app, "Paragraph 1 of", ".preview-source"), { timeout: 30000 });
        const shown = await page(
          app,
          `const article = document.querySelector("article.markdown-preview");
           return { sources: [...article.querySelectorAll(".preview-source")].map((pre) => pre.textContent), paragraphs: [...article.querySelectorAll("p")].map((p) => p.textContent) };`,
        );
        assert.equal(shown.sources.length, 1);
        assert.match(shown.sources[0], /\n> a quote the page cannot lay down\n/);
        assert.equal(shown.paragraphs.at(-1), round === "first" ? "the last paragraph" : "and more");
        assert.ok(shown.paragraphs.includes("Paragraph 1 of the long part."));
        if (round !== "first") return;
        // The keyboard follows the pointer here (there is no window manager).
        const [x, y] = await page(app, `const box = document.querySelector(".statusbar").getBoundingClientRect(); return [box.left + 40, box.top + box.height / 2];`);
        app.pointTo(x, y);
        await (await app.driver.findElement(By.css(".cm-content"))).click();
        await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).perform();
        await app.typeKeys(30, "\n\nand more");
        await waitFor("the keys on disk", () => disk("Quoted.md").endsWith("\n\nthe last paragraph\n\nand more\n"), { timeout: 30000 });
        assert.ok(disk("Quoted.md").startsWith(QUOTED.slice(0, -1)));
      },
      { LARKPEN_TEST_PAGE_SCRIPT: NO_QUOTES },
    ));
});
