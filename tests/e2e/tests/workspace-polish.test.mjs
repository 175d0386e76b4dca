// The workspace's rough edges in the real window: the toolbar's launchers
// show only for hidden regions; no label overflows, wraps or overlaps and no
// name is cut in a row with room to spare, in any tab of the right panel
// (the quick actions and the agent's answer with their buttons), at the
// narrowest widths in English nor at the default and the smallest window in
// any language; the dark theme's Markdown markers read against the editor,
// and in both themes the search panel, the task boxes and the other themed
// surfaces have the contrast they need, the boxes on their labels' line;
// every text the dark workspace draws reaches 4.5:1; a long note's outline
// scrolls within the left rail, whose rows keep their height; a click at the
// editor's right edge, under its scrollbar, puts the caret in the text; no
// caret is left above the editor's first line after a reload from disk; a
// vault gone at start-up is told in the error field with nothing of it
// editable; and screenshots of the workspace in light and dark, Chinese and
// English.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, renameSync, utimesSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { saveScreenshot, sleep, waitFor } from "../support/app.mjs";
import { contrast, decodePng } from "../support/pixels.mjs";
import { vaultWindows, waitForNote } from "../support/vault.mjs";

const require = createRequire(import.meta.url);
const { Key, until } = require("selenium-webdriver");

const windows = vaultWindows();

const NOTE = "Notes/Plans.md";
const NOTE_TEXT = "# Plans\n\n## This week\n\n- **Ship** the [[Reading list]] and [the site](https://larkpen.example)\n- [ ] Write the release note\n- [x] Draft the outline\n\n> Calm first, then fast.\n";

/** A signed-in user (named `displayName`) whose remembered vault holds one note, and `files` beside it. */
const signedIn = (displayName, files = {}) => windows.prepare({ [NOTE]: NOTE_TEXT, ...files }, { displayName });

/** The user's data with one more note, `path` of `text`, an hour older than the note that opens first. */
async function signedInWithOlder(displayName, path, text) {
  const { dataHome, vault } = await signedIn(displayName, { [path]: text });
  const earlier = new Date(Date.now() - 3_600_000);
  utimesSync(join(vault, path), earlier, earlier);
  return dataHome;
}

/** Runs body with the window on the user's data; the window is gone afterwards. */
async function withWindow(t, dataHome, body) {
  const app = await windows.launch(dataHome);
  try {
    return await body(app);
  } catch (error) {
    await saveScreenshot(app, t, t.name).catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
}

/**
 * Stores the settings and layout (localStorage keys to values, null removes),
 * sizes the window and loads the page again, as a start with them would.
 */
async function restartPage(app, { settings, layout = {}, width = 1320, height = 820 }) {
  await app.driver.executeScript(
    `localStorage.setItem("larkpen-settings", JSON.stringify(arguments[0]));
     for (const [key, value] of Object.entries(arguments[1])) {
       if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, String(value));
     }`,
    settings,
    layout,
  );
  await app.driver.manage().window().setRect({ width, height });
  await waitFor(`a window ${width} wide`, () => app.driver.executeScript("return innerWidth === arguments[0]", width));
  await app.driver.navigate().refresh();
}

/** Clicks the element matching the selector in the page. */
const clickIn = (app, selector) =>
  app.driver.executeScript("document.querySelector(arguments[0]).click()", selector);

/** Expands the left rail's sections, so their rows are measured too. */
const expandRail = (app) =>
  app.driver.executeScript(`for (const toggle of document.querySelectorAll('.sidebar-section-toggle[aria-expanded="false"]')) toggle.click();`);

// Page script: every way a control of the workspace is cramped. Each control
// (buttons, tabs, the save status, the error field) lies inside its region
// and the window (or is scrolled out of a part that scrolls); its label stays
// inside it, on one line (a label of a control matching the selector given
// may break between words, never inside one); no two controls of a region
// overlap. Names, paths and messages, whose length no one controls, may end
// in an ellipsis, but only where their row is full; labels may not.
const CRAMPED = `
  const mayWrap = arguments[0];
  const within = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
  const shown = (element) => {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return box.width > 0 && box.height > 0 && style.visibility !== "hidden" && Number(style.opacity) > 0;
  };
  const named = (element) => (element.getAttribute("aria-label") || element.textContent.trim() || element.className).slice(0, 40);
  const userText = ".account-trigger-copy, .recent-note-open strong, .recent-note-open small, .statusbar-path, .vault-error, " +
    ".tree-open, .vault-explorer-target, .desktop-agent-session-open strong, .desktop-agent-model";
  const scrolls = (element) => /auto|scroll/.test(getComputedStyle(element).overflowY);
  /** The box a control must stay in: its region within the window, up and down only where nothing between them scrolls. */
  const room = (control, region) => {
    const area = region.getBoundingClientRect();
    const box = { left: Math.max(area.left, 0), right: Math.min(area.right, innerWidth), top: Math.max(area.top, 0), bottom: Math.min(area.bottom, innerHeight) };
    for (let at = control.parentElement; at && at !== region; at = at.parentElement) {
      if (scrolls(at)) return { ...box, top: -Infinity, bottom: Infinity };
    }
    return box;
  };
  /** Whether the text breaks to a new line after anything but white space. */
  const breaksInWord = (node, lines) => {
    const range = document.createRange();
    let top = lines[0].top;
    for (let at = 1; at < node.length; at++) {
      range.setStart(node, at);
      range.setEnd(node, at + 1);
      const box = [...range.getClientRects()].find((rect) => rect.width > 0);
      if (!box || box.top <= top + 1) continue;
      top = box.top;
      if (!/\\s/.test(node.data[at - 1]) && !/\\s/.test(node.data[at])) return true;
    }
    return false;
  };
  const horizontal = (element) => {
    const style = getComputedStyle(element);
    return (style.display.endsWith("flex") && !style.flexDirection.startsWith("column")) || style.display.endsWith("grid");
  };
  /** The width a row leaves to no one: what its shown children and the gaps between them leave of it. */
  const freeWidth = (row) => {
    const style = getComputedStyle(row);
    const children = [...row.children].filter(shown);
    const taken = children.reduce((sum, child) => sum + child.getBoundingClientRect().width, 0);
    const gaps = (parseFloat(style.columnGap) || 0) * Math.max(0, children.length - 1);
    return row.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - taken - gaps;
  };
  const problems = [];
  for (const region of document.querySelectorAll(".app-header, .rail, .workspace, .context-panel")) {
    if (!shown(region)) continue;
    const controls = [...region.querySelectorAll("button, [role=tab], .save-state, .vault-error")].filter(shown);
    for (const control of controls) {
      const box = control.getBoundingClientRect();
      if (!within(box, room(control, region))) problems.push(named(control) + ": outside its region");
      const walker = document.createTreeWalker(control, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const holder = node.parentElement;
        const held = holder.getBoundingClientRect();
        // Blank text, and labels kept for assistive technology only, show nothing.
        if (!node.textContent.trim() || held.width <= 1 || held.height <= 1) continue;
        if (holder.closest(userText)) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const lines = [...range.getClientRects()].filter((line) => line.width > 0);
        if (lines.some((line) => !within(line, box))) problems.push(named(control) + ": its label overflows");
        const wraps = new Set(lines.map((line) => Math.round(line.bottom))).size > 1;
        if (wraps && !(mayWrap && control.matches(mayWrap) && !breaksInWord(node, lines))) problems.push(named(control) + ": its label wraps");
      }
    }
    controls.forEach((a, i) => {
      const one = a.getBoundingClientRect();
      for (const b of controls.slice(i + 1)) {
        if (a.contains(b) || b.contains(a)) continue;
        const two = b.getBoundingClientRect();
        const overlap = Math.max(0, Math.min(one.right, two.right) - Math.max(one.left, two.left)) *
          Math.max(0, Math.min(one.bottom, two.bottom) - Math.max(one.top, two.top));
        if (overlap > 1) problems.push(named(a) + " overlaps " + named(b));
      }
    });
    // A cut name: every row it lies in, up to its region, is full. A few
    // pixels a fixed column does not fill are no room for text.
    for (const element of region.querySelectorAll("*")) {
      if (getComputedStyle(element).textOverflow !== "ellipsis" || element.scrollWidth <= element.clientWidth || !shown(element)) continue;
      for (let row = element.parentElement; row && row !== region.parentElement; row = row.parentElement) {
        const free = horizontal(row) ? freeWidth(row) : 0;
        if (free >= 8) problems.push(named(element) + ": cut while its row has " + Math.round(free) + " px free");
      }
    }
  }
  return problems;`;

describe("the toolbar's launchers", () => {
  test("show only for the regions that are hidden", async (t) => {
    const { dataHome } = await signedIn();
    await withWindow(t, dataHome, async (app) => {
      await waitForNote(app, NOTE);
      const launchers = () =>
        app.driver.executeScript(
          `return [...document.querySelectorAll(".sidebar-launcher")]
             .filter((button) => button.getBoundingClientRect().width > 0)
             .map((button) => button.getAttribute("aria-label"));`,
        );
      await clickIn(app, '.toolbar-category-tabs button:nth-child(4)');
      await waitFor("the workspace row", () => app.driver.executeScript("return document.querySelectorAll('.sidebar-launcher').length === 4"));
      assert.deepEqual(await launchers(), []);
      await clickIn(app, ".sidebar-close");
      assert.deepEqual(await launchers(), ["打开左侧栏"]);
      await clickIn(app, ".close-panel");
      assert.deepEqual(await launchers(), ["打开左侧栏", "打开文件面板", "打开 AI", "打开快捷操作"]);
      await clickIn(app, '.sidebar-launcher[aria-label="打开左侧栏"]');
      assert.deepEqual(await launchers(), ["打开文件面板", "打开 AI", "打开快捷操作"]);
      await clickIn(app, '.sidebar-launcher[aria-label="打开 AI"]');
      assert.deepEqual(await launchers(), []);
      assert.equal(await app.driver.executeScript("return document.querySelector('[role=tab][aria-selected=true]').dataset.tab"), "ai");
    });
  });
});

/** The stand-in's next hosted model answer: `text`, streamed in one piece. */
async function scriptAnswer(text) {
  const event = (value) => `data: ${JSON.stringify(value)}\n\n`;
  const output = [{ type: "message", id: "msg_e2e", status: "completed", content: [{ type: "output_text", text }] }];
  const chunks = [
    event({ type: "response.output_text.delta", delta: text }),
    event({ type: "response.completed", response: { id: "resp_e2e", status: "completed", output } }),
    "data: [DONE]\n\n",
  ];
  const reply = await fetch(`${windows.origin}/__control/replies`, {
    method: "POST",
    body: JSON.stringify({ method: "POST", path: "/api/ai/responses", contentType: "text/event-stream", chunks }),
  });
  assert.ok(reply.ok);
}

/** Shows the right panel's tab with what it holds after use: the quick actions with an answer and its buttons. */
async function showTab(app, tab) {
  await clickIn(app, `[role=tab][data-tab="${tab}"]`);
  await waitFor(`the tab ${tab}`, () => app.driver.executeScript("return document.querySelector('[role=tab][aria-selected=true]').dataset.tab === arguments[0]", tab));
  if (tab !== "outline") return;
  await scriptAnswer("## 标题与标签建议\n\n- Morning pages");
  await app.driver.executeScript(`[...document.querySelectorAll(".quick-action-picker")].find((b) => b.textContent.startsWith("建议标题和标签")).click()`);
  await clickIn(app, ".quick-action-panel-actions button");
  await waitFor("the quick action's answer", () => app.driver.executeScript("return document.querySelector('.quick-action-result') !== null"));
}

const LONG_NAME = "Morning pages about the quiet hours before dawn.md";

/** Opens the note of this path from the first list (the css of its rows' buttons) that shows it. */
async function openFrom(app, rows, path) {
  const name = path.split("/").at(-1).replace(/\.md$/, "");
  await waitFor(`${name} in ${rows}`, () =>
    app.driver.executeScript(
      `const row = [...document.querySelectorAll(arguments[0])].find((row) => row.textContent.startsWith(arguments[1]));
       row?.click();
       return row !== undefined;`,
      rows,
      name,
    ),
  );
  await waitForNote(app, path);
}

/** The agent panel's conversation gets one question and its answer, kept for the vault. */
async function askAgent(app) {
  await scriptAnswer("The quiet hours suit the first draft.");
  await clickIn(app, ".sidebar-ai-shortcut");
  const box = await app.driver.wait(until.elementLocated({ css: 'textarea[aria-label="AI 消息"]' }), 15000);
  await box.sendKeys("When do I write best?", Key.ENTER);
  await waitFor("the agent's answer", () =>
    app.driver.executeScript("return document.querySelector('.agent-message.assistant:not(.streaming) .agent-message-actions') !== null"),
  );
}

describe("cramped widths", () => {
  const languages = ["zh-CN", "en", "es", "ja", "ko"];
  const layouts = [
    // The narrowest window that shows the left rail, and one that hides it, with both panels at their narrowest.
    { language: "en", width: 981, left: 160, right: 200 },
    { language: "en", width: 980, left: 160, right: 200 },
    { language: "en", width: 981, left: 176, right: 240 },
    // The default window and the smallest one, with the default layout, in every language.
    ...languages.map((language) => ({ language, width: 1320, left: 176, right: 240 })),
    ...languages.map((language) => ({ language, width: 980, height: 680, left: 176, right: 240 })),
  ];

  test("leave every label whole, on one line and clear of the others, in every tab, and cut a name only in a full row", async (t) => {
    const dataHome = await signedInWithOlder("Maximiliana Featherstonehaugh", LONG_NAME, "# Morning pages\n\nBefore the house wakes.\n");
    await withWindow(t, dataHome, async (app) => {
      await waitForNote(app, NOTE);
      // Two recent notes, one of them with a long name, and a conversation with an answer.
      await openFrom(app, ".tree-note .tree-open", LONG_NAME);
      await expandRail(app);
      await openFrom(app, ".recent-note-open", NOTE);
      await askAgent(app);
      const found = [];
      for (const { language, width, height, left, right } of layouts) {
        await restartPage(app, {
          settings: { language },
          layout: { "larkpen-plugin-left-width": left, "larkpen-plugin-right-width": right },
          width,
          height,
        });
        await waitForNote(app, NOTE);
        await expandRail(app);
        await waitFor("the rail's sections expanded", () =>
          app.driver.executeScript("return !document.querySelector('.sidebar-section-toggle[aria-expanded=\"false\"]')"),
        );
        for (const tab of ["notes", "ai", "outline", "attachments"]) {
          await showTab(app, tab);
          // A rail section's label longer than the rail takes two lines, breaking between words.
          for (const problem of await app.driver.executeScript(CRAMPED, ".sidebar-section-toggle")) {
            found.push(`${language} at ${width}×${height ?? 820} (${left}/${right}), tab ${tab}: ${problem}`);
          }
        }
      }
      assert.deepEqual(found, []);
    });
  });

  test("a narrow right panel shows its tabs as icons with their labels as tooltips, a wide one with labels", async (t) => {
    const { dataHome } = await signedIn();
    await withWindow(t, dataHome, async (app) => {
      await waitForNote(app, NOTE);
      const tabs = () =>
        app.driver.executeScript(
          `return [...document.querySelectorAll(".panel-tabs [role=tab]")].map((tab) => ({
             title: tab.title, name: tab.textContent, label: tab.querySelector("span").getBoundingClientRect().width > 1 }));`,
        );
      await restartPage(app, { settings: { language: "en" }, layout: { "larkpen-plugin-right-width": 240 } });
      await waitForNote(app, NOTE);
      await waitFor("icon tabs", () => app.driver.executeScript("return document.querySelector('.panel-tabs.compact') !== null"));
      assert.deepEqual(
        (await tabs()).map(({ title, label }) => [title, label]),
        [["笔记文件", false], ["AI", false], ["快捷操作", false], ["附件", false]],
      );
      const handle = await app.driver.findElement({ css: ".resize-right" });
      await handle.sendKeys("\uE010"); // End: the widest panel
      await waitFor("labelled tabs", () => app.driver.executeScript("return document.querySelector('.panel-tabs:not(.compact)') !== null"));
      assert.deepEqual(
        (await tabs()).map(({ name, label }) => [name, label]),
        [["笔记文件", true], ["AI", true], ["快捷操作", true], ["附件", false]],
      );
      await handle.sendKeys("\uE011"); // Home: the narrowest
      await waitFor("icon tabs again", () => app.driver.executeScript("return document.querySelector('.panel-tabs.compact') !== null"));
    });
  });
});

// A chapter as writers keep them: a title and many sections, each a heading
// and a paragraph, so the rail's outline holds far more rows than it has room for.
const CHAPTER = "Chapter.md";
const SECTIONS = 227;
const CHAPTER_TEXT = `# Chapter\n\n${Array.from({ length: SECTIONS }, (_, i) => `## Section ${i + 1}\n\nThe well was deep.\n`).join("\n")}`;

// Page script: the left rail's rows (the section toggles and the outline's
// entries) with their height and whether their content is cut, and the
// boxes of the outline, the rail's bottom row and the rail.
const RAIL_ROWS = `
  const box = (element) => {
    const { top, bottom, height } = element.getBoundingClientRect();
    return { top, bottom, height };
  };
  const row = (element) => ({ text: element.textContent, ...box(element), cut: element.scrollHeight > element.clientHeight + 1 });
  const outline = document.querySelector(".sidebar-outline");
  return {
    toggles: [...document.querySelectorAll(".rail .sidebar-section-toggle")].map(row),
    rows: [...outline.querySelectorAll("button")].map(row),
    outline: { ...box(outline), scrolls: getComputedStyle(outline).overflowY, scrollHeight: outline.scrollHeight, clientHeight: outline.clientHeight },
    bottom: box(document.querySelector(".rail-bottom")),
    rail: box(document.querySelector(".rail")),
    window: innerHeight,
  };`;

describe("the left rail with a long note's outline", () => {
  test("keeps every row and toggle at its height, scrolls the outline within its section, and a row far down still reveals its heading", async (t) => {
    const dataHome = await signedInWithOlder("Writer", CHAPTER, CHAPTER_TEXT);
    await withWindow(t, dataHome, async (app) => {
      // Two recently opened notes, so both sections of the rail are there.
      await waitForNote(app, NOTE);
      await openFrom(app, ".tree-note .tree-open", CHAPTER);
      // The smallest window that shows the rail, and the default one.
      for (const [width, height] of [[981, 680], [1320, 820]]) {
        await restartPage(app, { settings: { language: "en" }, layout: { "larkpen-plugin-left-width": 176 }, width, height });
        await waitForNote(app, CHAPTER);
        for (const label of ["Recently opened", "Outline"]) {
          await pointAndClick(app, '.sidebar-section-toggle[aria-expanded="false"]', label);
          await waitFor(`${label} expanded`, () =>
            app.driver.executeScript(
              "return [...document.querySelectorAll('.sidebar-section-toggle[aria-expanded=\"true\"]')].some((toggle) => toggle.textContent === arguments[0])",
              label,
            ),
          );
        }
        await waitFor("the outline's rows", () => app.driver.executeScript("return document.querySelectorAll('.sidebar-outline button').length === arguments[0]", SECTIONS));
        const rail = await app.driver.executeScript(RAIL_ROWS);
        const where = `at ${width}×${height}`;
        assert.deepEqual(rail.toggles.map(({ text }) => text), ["Recently opened", "Outline"], where);
        for (const { text, height: rowHeight, cut } of [...rail.toggles, ...rail.rows]) {
          assert.ok(rowHeight >= 20 && !cut, `${where}: ${text} is ${rowHeight} px high${cut ? ", its text cut" : ""}`);
        }
        assert.equal(new Set(rail.rows.map((entry) => entry.height)).size, 1, `${where}: the outline's rows differ in height`);
        assert.equal(rail.outline.scrolls, "auto", where);
        assert.ok(rail.outline.scrollHeight > rail.outline.clientHeight, `${where}: the outline does not scroll`);
        assert.ok(rail.outline.bottom <= rail.bottom.top, `${where}: the outline runs into the rail's bottom row`);
        assert.ok(rail.bottom.bottom <= Math.min(rail.rail.bottom, rail.window) + 0.5, `${where}: the rail's bottom row is cut`);

        // The wheel scrolls the outline to its last row, and a click there reveals that heading in the editor.
        const last = `Section ${SECTIONS}`;
        const lastShown = `const list = document.querySelector(".sidebar-outline").getBoundingClientRect();
          const row = document.querySelector(".sidebar-outline button:last-child").getBoundingClientRect();
          return row.top >= list.top && row.bottom <= list.bottom + 0.5;`;
        const [x, y] = await app.driver.executeScript(
          "const list = document.querySelector('.sidebar-outline').getBoundingClientRect(); return [list.left + list.width / 2, list.top + list.height / 2];",
        );
        await waitFor("the outline's last row in view", async () => {
          app.wheel(x, y, 15);
          return app.driver.executeScript(lastShown);
        });
        await pointAndClick(app, ".sidebar-outline button", `H2${last}`);
        await waitFor(`the caret on ${last}`, () =>
          app.driver.executeScript(
            `const line = getSelection().anchorNode?.parentElement?.closest(".cm-line");
             return document.activeElement?.classList.contains("cm-content") && line?.textContent === arguments[0];`,
            `## ${last}`,
          ),
        );
      }
    });
  });
});

// Page script: the WCAG contrast of each Markdown marker of the editor's
// first lines against the background it is drawn on.
const MARKER_CONTRAST = `
  const channels = (colour) => colour.match(/[\\d.]+/g).slice(0, 4).map(Number);
  const luminance = ([r, g, b]) => {
    const linear = (c) => (c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const backgroundOf = (element) => {
    for (let at = element; at; at = at.parentElement) {
      const colour = channels(getComputedStyle(at).backgroundColor);
      if (colour.length < 4 || colour[3] > 0) return colour;
    }
    return [255, 255, 255];
  };
  const markers = ["#", "##", "-", "**", "[", "]", "(", ")", ">", "https://larkpen.example"];
  return [...document.querySelectorAll(".cm-line span")]
    .filter((span) => markers.includes(span.textContent))
    .map((span) => {
      const [a, b] = [luminance(channels(getComputedStyle(span).color)), luminance(backgroundOf(span))].sort((x, y) => y - x);
      return { marker: span.textContent, contrast: Math.round(((a + 0.05) / (b + 0.05)) * 100) / 100 };
    });`;

describe("the dark theme", () => {
  test("draws the editor's Markdown markers with AA contrast against its background", async (t) => {
    const { dataHome } = await signedIn();
    await withWindow(t, dataHome, async (app) => {
      await waitForNote(app, NOTE);
      await restartPage(app, { settings: { theme: "dark" } });
      await waitForNote(app, NOTE);
      await waitFor("the dark theme", () => app.driver.executeScript("return document.documentElement.dataset.theme === 'dark'"));
      const markers = await app.driver.executeScript(MARKER_CONTRAST);
      assert.deepEqual(new Set(markers.map(({ marker }) => marker)), new Set(["##", "-", "**", "[", "]", "(", ")", ">", "https://larkpen.example"]));
      const weak = markers.filter(({ contrast }) => contrast < 4.5);
      assert.deepEqual(weak, []);
      // Headings and links take the dark theme's own colours, with no line under them.
      const looks = await app.driver.executeScript(`
        return [".tok-heading", ".tok-link"].map((token) => {
          const span = document.querySelector(".cm-content " + token + ":not(.tok-meta)");
          return span && [getComputedStyle(span).color, getComputedStyle(span).textDecorationLine];
        });`);
      assert.deepEqual(looks, [
        ["rgb(224, 237, 242)", "none"],
        ["rgb(124, 195, 227)", "none"],
      ]);
    });
  });
});

// Page script: every text the window draws, with the colour it is drawn in
// (its own, blended as the opacities of it and the elements around it make
// it) and the boxes of its lines in device pixels. Texts hidden, covered by
// another element or on a disabled control (which needs no contrast) are
// left out.
const DRAWN_TEXTS = `
  const scale = devicePixelRatio;
  const channels = (colour) => colour.match(/[\\d.]+/g).map(Number);
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const holder = node.parentElement;
    if (!node.textContent.trim() || holder.closest(":disabled")) continue;
    const style = getComputedStyle(holder);
    if (style.visibility !== "visible") continue;
    let opacity = 1;
    for (let at = holder; at; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
    const range = document.createRange();
    range.selectNodeContents(node);
    const lines = [...range.getClientRects()].filter((line) =>
      line.width > 1 && line.height > 1 && line.left >= 0 && line.top >= 0 && line.right <= innerWidth && line.bottom <= innerHeight);
    const hit = lines[0] && document.elementFromPoint(lines[0].left + lines[0].width / 2, lines[0].top + lines[0].height / 2);
    if (!hit || opacity === 0 || !(holder.contains(hit) || hit.contains(holder))) continue;
    const [r, g, b, alpha = 1] = channels(style.color);
    found.push({
      text: node.textContent.trim().slice(0, 40),
      colour: [r, g, b],
      opacity: opacity * alpha,
      boxes: lines.map((line) => ({
        left: Math.round(line.left * scale), top: Math.round(line.top * scale),
        right: Math.round(line.right * scale), bottom: Math.round(line.bottom * scale),
      })),
    });
  }
  return found;`;

/** The texts of the window's screenshot whose contrast against what they are drawn on is below AA, each named with `where`. */
async function weakTexts(app, where) {
  const image = decodePng(Buffer.from(await app.driver.takeScreenshot(), "base64"));
  const weak = [];
  for (const { text, colour, opacity, boxes } of await app.driver.executeScript(DRAWN_TEXTS)) {
    const { ground } = inkOn(image, boxes);
    const drawn = colour.map((channel, i) => channel * opacity + ground[i] * (1 - opacity));
    const ratio = contrast(drawn, ground);
    if (ratio < 4.5) weak.push(`${where}: "${text}" at ${ratio}:1`);
  }
  return weak;
}

/** The save status's colour in each of its states, as the theme in use gives them. */
const SAVE_STATE_COLOURS = `
  const status = document.querySelector(".save-state");
  const shown = status.className;
  const colours = {};
  for (const state of ["saved", "saving", "error", "unstored"]) {
    status.className = "save-state " + state;
    colours[state] = getComputedStyle(status).color;
  }
  status.className = shown;
  return colours;`;

describe("every text of the dark theme", () => {
  test("reaches AA contrast against what it is drawn on: in each tab, the account menu, a danger confirmation under the pointer and the save status in each state; the light theme keeps its colours", async (t) => {
    const dataHome = await signedInWithOlder("Writer", LONG_NAME, "# Morning pages\n\nBefore the house wakes.\n");
    await withWindow(t, dataHome, async (app) => {
      await waitForNote(app, NOTE);
      // Two recent notes, one of them with a long name.
      await openFrom(app, ".tree-note .tree-open", LONG_NAME);
      await restartPage(app, { settings: { theme: "dark" } });
      await waitForNote(app, LONG_NAME);
      await waitFor("the dark theme", () => app.driver.executeScript("return document.documentElement.dataset.theme === 'dark'"));
      await expandRail(app);
      const found = [];
      for (const tab of ["notes", "ai", "outline", "attachments"]) {
        await showTab(app, tab);
        found.push(...(await weakTexts(app, `tab ${tab}`)));
      }
      // The save status as each of its states draws it in the header.
      for (const state of ["saving", "error", "unstored", "saved"]) {
        await app.driver.executeScript("document.querySelector('.save-state').className = 'save-state ' + arguments[0]", state);
        const [{ boxes }] = await app.driver.executeScript(SURFACE_BOXES, [["the save status", ".save-state", "text"]]);
        const image = decodePng(Buffer.from(await app.driver.takeScreenshot(), "base64"));
        const ground = inkOn(image, boxes).ground;
        const colour = (await app.driver.executeScript("return getComputedStyle(document.querySelector('.save-state')).color")).match(/\d+/g).map(Number);
        const ratio = contrast(colour, ground);
        if (ratio < 4.5) found.push(`the save status while ${state} at ${ratio}:1`);
      }
      await pointAndClick(app, ".account-trigger");
      await waitFor("the account menu", () => app.driver.executeScript("return document.querySelector('.account-popover') !== null"));
      found.push(...(await weakTexts(app, "the account menu")));
      await app.driver.executeScript("document.querySelector('.account-trigger').click()");
      // A note's deletion asks in the danger colours; its button under the pointer.
      await clickIn(app, ".recent-note-delete");
      app.pointTo(...(await centreOf(app, ".confirm-danger")));
      await waitFor("the confirmation under the pointer", () => app.driver.executeScript("return document.querySelector('.confirm-danger:hover') !== null"));
      found.push(...(await weakTexts(app, "the delete confirmation")));
      await clickIn(app, ".confirm-cancel");
      assert.deepEqual(found, []);

      // The light theme's colours are the texts' own.
      await restartPage(app, { settings: { theme: "light" } });
      await waitForNote(app, LONG_NAME);
      await waitFor("the light theme", () => app.driver.executeScript("return document.documentElement.dataset.theme === 'light'"));
      assert.deepEqual(await app.driver.executeScript(SAVE_STATE_COLOURS), {
        saved: "rgb(20, 128, 93)",
        saving: "rgb(124, 143, 161)",
        error: "rgb(180, 35, 24)",
        unstored: "rgb(165, 106, 34)",
      });
    });
  });
});

// Page script: where the themed surfaces draw, as boxes of the window in
// device pixels: for each [name, selector, kind, start] the boxes of the text
// of the first element matching the selector (whose text starts so, when a
// start is given) ("text"), or its inside ("field": within its border, where
// its typed text is).
const SURFACE_BOXES = `
  const scale = devicePixelRatio;
  const inPixels = (box, inset = 0) => ({
    left: Math.round((box.left + inset) * scale),
    top: Math.round((box.top + inset) * scale),
    right: Math.round((box.right - inset) * scale),
    bottom: Math.round((box.bottom - inset) * scale),
  });
  return arguments[0].map(([name, selector, kind, start = ""]) => {
    const element = [...document.querySelectorAll(selector)].find((found) => found.textContent.startsWith(start));
    if (!element) return { name, boxes: [] };
    if (kind === "field") return { name, boxes: [inPixels(element.getBoundingClientRect(), 4)] };
    const boxes = [];
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      boxes.push(...[...range.getClientRects()].filter((rect) => rect.width > 1).map((rect) => inPixels(rect)));
    }
    return { name, boxes };
  });`;

/** The colour that most pixels of the boxes have (or the ground given), and the pixel that stands out most from it. */
function inkOn(image, boxes, given) {
  const counts = new Map();
  const pixels = [];
  for (const box of boxes) {
    for (let y = box.top; y < box.bottom; y++) {
      for (let x = box.left; x < box.right; x++) {
        const colour = image.pixel(x, y);
        pixels.push(colour);
        const key = colour.join();
        counts.set(key, (counts.get(key) ?? 0) + 1);
      }
    }
  }
  const ground = given ?? [...counts].sort((a, b) => b[1] - a[1])[0][0].split(",").map(Number);
  const ink = pixels.reduce((best, colour) => (contrast(colour, ground) > contrast(best, ground) ? colour : best), ground);
  return { ground, ink, contrast: contrast(ink, ground) };
}

// The search panel, as Ctrl+F opens it, and what the window shows around it.
const TEXT_SURFACES = [
  ["the search field's text", ".cm-search .cm-textfield[name=search]", "field"],
  ["the search panel's 'match case'", ".cm-search label:nth-of-type(1)", "text"],
  ["the search panel's 'regexp'", ".cm-search label:nth-of-type(2)", "text"],
  ["the search panel's 'next' button", ".cm-search .cm-button[name=next]", "text"],
  ["the search panel's 'replace all' button", ".cm-search .cm-button[name=replaceAll]", "text"],
  ["the editor's text", ".cm-content .cm-line", "text", "> Calm"],
  ["the preview's text", ".markdown-preview blockquote p", "text"],
  ["the note's title", ".title-input", "field"],
  ["an explorer row", ".native-folder .tree-open", "text"],
  ["the new-note button", ".new-note span", "text"],
];

describe("both themes", () => {
  test("draw the search panel, the task boxes and the other themed surfaces with the contrast they need", async (t) => {
    const { dataHome, vault } = await signedIn();
    await withWindow(t, dataHome, async (app) => {
      await waitForNote(app, NOTE);
      const found = [];
      for (const theme of ["light", "dark"]) {
        await restartPage(app, { settings: { theme } });
        await waitForNote(app, NOTE);
        await waitFor(`the ${theme} theme`, () => app.driver.executeScript("return document.documentElement.dataset.theme === arguments[0]", theme));
        await waitFor("the preview's task boxes", () => app.driver.executeScript("return document.querySelectorAll('.markdown-preview input[type=checkbox]').length === 2"));
        // The search panel as the keys open it, with a query typed into its field.
        await (await app.driver.findElement({ css: ".cm-content" })).click();
        await app.driver.actions().keyDown(Key.CONTROL).sendKeys("f").keyUp(Key.CONTROL).sendKeys("release").perform();
        await waitFor("the search panel", () => app.driver.executeScript("return document.activeElement?.name === 'search' && document.activeElement.value === 'release'"));
        const image = decodePng(Buffer.from(await app.driver.takeScreenshot(), "base64"));
        const surfaces = await app.driver.executeScript(SURFACE_BOXES, TEXT_SURFACES);
        for (const { name, boxes } of surfaces) {
          if (boxes.length === 0) {
            found.push(`${theme}: ${name} is not shown`);
            continue;
          }
          const { contrast: ratio } = inkOn(image, boxes);
          if (ratio < 4.5) found.push(`${theme}: ${name} at ${ratio}:1`);
        }
        // Each task box: its edge stands out from the preview (3:1, as a control's outline must), an empty box
        // is the preview's own surface, not a light square, and the box sits on the middle of its label's line.
        const boxes = await app.driver.executeScript(`
          return [...document.querySelectorAll(".markdown-preview input[type=checkbox]")].map((box) => {
            const rect = box.getBoundingClientRect();
            const range = document.createRange();
            range.selectNodeContents(box.parentElement);
            const label = [...range.getClientRects()].find((line) => line.left >= rect.right && line.width > 1);
            const scale = devicePixelRatio;
            return {
              checked: box.checked,
              centre: [Math.round((rect.left + rect.width / 2) * scale), Math.round((rect.top + rect.height / 2) * scale)],
              edge: { left: Math.floor(rect.left * scale), right: Math.ceil((rect.left + 2) * scale), top: Math.round((rect.top + 4) * scale), bottom: Math.round((rect.bottom - 4) * scale) },
              outside: [Math.round((rect.left - 3) * scale), Math.round((rect.top + rect.height / 2) * scale)],
              offset: Math.round((rect.top + rect.height / 2 - (label.top + label.height / 2)) * 10) / 10,
            };
          });`);
        for (const { checked, centre, edge, outside, offset } of boxes) {
          const name = `${theme}: the ${checked ? "ticked" : "empty"} task box`;
          const ground = image.pixel(...outside);
          const edgeContrast = inkOn(image, [edge], ground).contrast;
          if (edgeContrast < 3) found.push(`${name}'s edge at ${edgeContrast}:1`);
          const inside = contrast(image.pixel(...centre), ground);
          if (!checked && inside > 1.2) found.push(`${name} is filled, at ${inside}:1 against the preview`);
          if (Math.abs(offset) > 1.5) found.push(`${name} sits ${-offset} px above the middle of its label's line`);
        }
        // The header's notice of an outside change, under the pointer.
        writeFileSync(join(vault, `Notes/Outside ${theme}.md`), "# Outside\n");
        const [x, y] = await waitFor("the notice", () =>
          app.driver.executeScript(`const box = document.querySelector(".external-change")?.getBoundingClientRect();
            return box && [box.left + box.width / 2, box.top + box.height / 2];`),
        );
        app.pointTo(x, y);
        await waitFor("the notice under the pointer", () => app.driver.executeScript("return document.querySelector('.external-change:hover') !== null"));
        const [{ boxes: hovered }] = await app.driver.executeScript(SURFACE_BOXES, [["the outside-change notice", ".external-change", "text"]]);
        const { contrast: noticeContrast } = inkOn(decodePng(Buffer.from(await app.driver.takeScreenshot(), "base64")), hovered);
        if (noticeContrast < 4.5) found.push(`${theme}: the outside-change notice under the pointer at ${noticeContrast}:1`);
      }
      assert.deepEqual(found, []);
    });
  });
});

/** The middle of the first element matching the selector whose text starts so, once there is one. */
const centreOf = (app, selector, start = "") =>
  waitFor(`${selector} ${start}`, () =>
    app.driver.executeScript(
      `const found = [...document.querySelectorAll(arguments[0])].find((element) => element.textContent.startsWith(arguments[1]));
       const box = found?.getBoundingClientRect();
       return box && [box.left + box.width / 2, box.top + box.height / 2];`,
      selector,
      start,
    ),
  );

/** Clicks the middle of the first element matching the selector whose text starts so, with the real pointer. */
async function pointAndClick(app, selector, start = "") {
  const [x, y] = await centreOf(app, selector, start);
  app.pressDrag(x, y, x, y);
}

// Page script: the band of the editor above its first line, in device pixels.
const ABOVE_FIRST_LINE = `
  const content = document.querySelector(".cm-content").getBoundingClientRect();
  const line = document.querySelector(".cm-content .cm-line").getBoundingClientRect();
  return [content.left - 4, content.top, content.right, line.top].map((edge) => Math.round(edge * devicePixelRatio));`;

describe("the editor after a reload from disk", () => {
  test("draws no caret above its first line", async (t) => {
    const { dataHome, vault } = await signedIn();
    await withWindow(t, dataHome, async (app) => {
      await waitForNote(app, NOTE);
      // A conflict as a writer meets it: typing into the note after another program changed it.
      await pointAndClick(app, ".cm-content .cm-line", "> Calm");
      writeFileSync(join(vault, NOTE), "# Plans\n\nChanged by another program.\n");
      await app.driver.actions().sendKeys(" Typed here.").perform();
      await waitFor("the conflict", () => app.driver.executeScript("return document.querySelector('.conflict-banner') !== null"));
      await pointAndClick(app, ".conflict-banner button", "重新加载磁盘版本");
      await waitFor("the disk's text", () =>
        app.driver.executeScript("return document.querySelector('.conflict-banner') === null && document.querySelector('.cm-content').textContent === 'Changed by another program.'"),
      );
      // A caret blinks: a second of looks sees it at least once.
      const marks = [];
      for (let look = 0; look < 10; look++) {
        const [left, top, right, bottom] = await app.driver.executeScript(ABOVE_FIRST_LINE);
        const image = decodePng(Buffer.from(await app.driver.takeScreenshot(), "base64"));
        const ground = image.pixel(right - 2, top + 2);
        for (let y = top; y < bottom; y++) {
          for (let x = left; x < right; x++) {
            if (contrast(image.pixel(x, y), ground) > 1.5) marks.push(`${x},${y}`);
          }
        }
        await sleep(120);
      }
      assert.deepEqual([...new Set(marks)], []);
    });
  });
});

// A note longer than the window, so the editor scrolls and its scrollbar lies over the text's right edge.
const LONG_NOTE = "Notes/Long.md";
const LONG_NOTE_TEXT = `# Long\n\n${Array.from({ length: 120 }, (_, i) => `Line ${i + 1} of a note longer than the window.`).join("\n\n")}\n`;

// Page script: the editor's scroller, its right edge and top, and the middle
// of a line in view.
const EDITOR_EDGE = `
  const box = document.querySelector(".cm-scroller").getBoundingClientRect();
  const line = [...document.querySelectorAll(".cm-line")].filter((line) => line.textContent.startsWith("Line "))
    .find((line) => line.getBoundingClientRect().top > box.top + 120);
  const place = line.getBoundingClientRect();
  return { right: box.right, top: box.top, y: place.top + place.height / 2 };`;

/** The text of the editor's line shown at height y, in the window's coordinates. */
const lineAt = (app, y) =>
  app.driver.executeScript(
    `const box = document.querySelector(".cm-content").getBoundingClientRect();
     return document.elementFromPoint(box.left + box.width / 2, arguments[0])?.closest(".cm-line")?.textContent ?? null;`,
    y,
  );

/** The editor's line that holds the caret, while the editor's text has the focus; else null. */
const caretLine = (app) =>
  app.driver.executeScript(
    `if (!document.activeElement?.classList.contains("cm-content")) return null;
     const at = getSelection().anchorNode;
     const element = at?.nodeType === Node.ELEMENT_NODE ? at : at?.parentElement;
     return element?.closest(".cm-line")?.textContent ?? null;`,
  );

describe("the editor's right edge", () => {
  test("a real click in its right-most pixels, where the scrollbar lies, puts the caret at the end of the line there and the keys go into it; a drag of the scrollbar scrolls and leaves the caret", async (t) => {
    const { dataHome } = await signedIn("Writer", { [LONG_NOTE]: LONG_NOTE_TEXT });
    await withWindow(t, dataHome, async (app) => {
      // Written last, the long note opens first.
      await waitForNote(app, LONG_NOTE);
      for (const mode of ["edit", "split"]) {
        await restartPage(app, { settings: {}, layout: { "larkpen-view-mode": mode } });
        await waitForNote(app, LONG_NOTE);
        const edge = await app.driver.executeScript(EDITOR_EDGE);
        for (const inset of [1, 3, 5]) {
          app.pressDrag(edge.right - inset, edge.y, edge.right - inset, edge.y);
          // A press on the scrollbar's track may move the text (the desktop's scrollbars jump to the place pressed):
          // the caret goes to the line the pointer is on then.
          const line = await lineAt(app, edge.y);
          assert.match(line ?? "", /^Line \d+ /);
          await waitFor(`the caret at the end of "${line}" in the ${mode} view, ${inset} px from the edge`, () =>
            caretLine(app).then((shown) => shown === line),
          );
          await app.typeKeys(20, "Q");
          await waitFor(`the key at the end of "${line}"`, () => caretLine(app).then((shown) => shown === `${line}Q`));
        }
        // A drag of the scrollbar's thumb from the top scrolls the text and keeps the caret where it was.
        const caret = await caretLine(app);
        await app.driver.executeScript("document.querySelector('.cm-scroller').scrollTop = 0");
        app.pressDrag(edge.right - 3, edge.top + 12, edge.right - 3, edge.top + 212);
        await waitFor(`the ${mode} view scrolled by its scrollbar`, () =>
          app.driver.executeScript("return document.querySelector('.cm-scroller').scrollTop > 0"),
        );
        assert.equal(await caretLine(app), caret);
      }
    });
  });
});

describe("the start-up on a remembered vault", () => {
  test("names no note of the built-in samples in the status bar while the vault loads", async (t) => {
    const { dataHome } = await signedIn();
    await withWindow(t, dataHome, async (app) => {
      // Every path the status bar shows, from before the workspace first renders.
      await app.driver.executeScript(`
        window.shownPaths = [];
        const note = () => {
          const path = document.querySelector(".statusbar-path")?.textContent.trim();
          if (path !== undefined && path !== window.shownPaths.at(-1)) window.shownPaths.push(path);
        };
        new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
        note();`);
      await waitForNote(app, NOTE);
      const shown = await app.driver.executeScript("return window.shownPaths");
      assert.deepEqual(shown.filter((path) => path !== ""), [NOTE], JSON.stringify(shown));
    });
  });
});

/** The window's notice, title and save label once the start-up has settled on a missing vault. */
const MISSING_VAULT_VIEW = `return {
  notice: document.querySelector(".vault-error")?.textContent ?? null,
  title: document.querySelector(".title-input").value,
  status: document.querySelector(".statusbar-path")?.textContent.trim(),
  save: document.querySelector(".save-state").textContent,
}`;

/** A user whose remembered vault was opened in the window once and then moved away. */
async function withMissingVault(t, body) {
  const { dataHome, vault } = await signedIn();
  await withWindow(t, dataHome, async (app) => {
    await waitForNote(app, NOTE);
    await app.driver.executeScript(`localStorage.setItem("larkpen-settings", JSON.stringify({ language: "zh-CN" }))`);
    // The window writes its storage out as it closes.
    await app.invoke("plugin:window|destroy", { label: "main" }).catch(() => {});
    await app.waitForExit();
  });
  const remembered = readFileSync(join(dataHome, "com.larkpen.desktop", "vault.json"), "utf8");
  renameSync(vault, join(windows.folder("moved"), "vault"));
  await withWindow(t, dataHome, (app) => body(app, { dataHome, vault, remembered }));
}

describe("a vault gone at start-up", () => {
  test("is told in the error field; the sample notes show, nothing of it is editable, and it stays remembered", (t) =>
    withMissingVault(t, async (app, { dataHome, vault, remembered }) => {
      const notice = `无法打开上次的 Vault，请在设置中重新选择：${vault}`;
      await waitFor("the notice", () => app.driver.executeScript("return document.querySelector('.vault-error')?.textContent ?? ''").then((text) => text === notice));
      const view = await app.driver.executeScript(MISSING_VAULT_VIEW);
      assert.deepEqual(view, { notice, title: "2026-08-27", status: "Larkpen Notes/Daily/2026-08-27.md", save: "已保存到本地" });
      assert.equal(await app.driver.executeScript("return document.querySelector('.vault-error').title"), notice);
      // Nothing of the vault shows, and the back end has none open, so no edit can reach it.
      assert.equal(await app.driver.executeScript("return document.body.textContent.includes('Plans')"), false);
      assert.deepEqual(await app.invoke("list_notes", {}), { ok: false, error: "尚未选择 Vault", type: "string" });
      assert.equal(readFileSync(join(dataHome, "com.larkpen.desktop", "vault.json"), "utf8"), remembered);
    }));
});

describe("screenshots", () => {
  test("of the workspace in light and dark, in Chinese and English, after a start whose vault is gone", (t) =>
    withMissingVault(t, async (app) => {
      for (const language of ["zh-CN", "en"]) {
        for (const theme of ["light", "dark"]) {
          await restartPage(app, { settings: { language, theme }, layout: { "larkpen-plugin-left-width": null, "larkpen-plugin-right-width": null } });
          await waitFor("the notice", () => app.driver.executeScript("return document.querySelector('.vault-error') !== null"));
          await waitFor(`the ${theme} theme`, () => app.driver.executeScript("return document.documentElement.dataset.theme === arguments[0]", theme));
          // The workspace row, whose launchers stay hidden while both panels are open.
          await clickIn(app, ".toolbar-category-tabs button:nth-child(4)");
          await saveScreenshot(app, t, `workspace-${theme}-${language}`);
        }
      }
    }));
});
