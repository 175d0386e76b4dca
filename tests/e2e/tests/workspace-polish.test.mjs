// The workspace's rough edges in the real window: the toolbar's launchers
// show only for hidden regions, no label overflows, wraps or overlaps at the
// narrowest widths in English nor at the default layout in any language, the
// dark theme's Markdown markers read against the editor, a vault gone at
// start-up is told in the error field with nothing of it editable, and
// screenshots of the workspace in light and dark, Chinese and English.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, renameSync } from "node:fs";
import { join } from "node:path";
import { saveScreenshot, waitFor } from "../support/app.mjs";
import { vaultWindows, waitForNote } from "../support/vault.mjs";

const windows = vaultWindows();

const NOTE = "Notes/Plans.md";
const NOTE_TEXT = "# Plans\n\n## This week\n\n- **Ship** the [[Reading list]] and [the site](https://larkpen.example)\n- [ ] Write the release note\n\n> Calm first, then fast.\n";

/** A signed-in user (named `displayName`) whose remembered vault holds one note. */
const signedIn = (displayName) => windows.prepare({ [NOTE]: NOTE_TEXT }, { displayName });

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
async function restartPage(app, { settings, layout = {}, width = 1320 }) {
  await app.driver.executeScript(
    `localStorage.setItem("larkpen-settings", JSON.stringify(arguments[0]));
     for (const [key, value] of Object.entries(arguments[1])) {
       if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, String(value));
     }`,
    settings,
    layout,
  );
  await app.driver.manage().window().setRect({ width, height: 820 });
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
// and the window; its label stays inside it, on one line unless the control
// matches the selector given; no two controls of a region overlap. Names,
// paths and messages, whose length no one controls, may end in an ellipsis;
// labels may not.
const CRAMPED = `
  const mayWrap = arguments[0];
  const within = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
  const shown = (element) => {
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && getComputedStyle(element).visibility !== "hidden";
  };
  const named = (element) => (element.getAttribute("aria-label") || element.textContent.trim() || element.className).slice(0, 40);
  const userText = ".account-trigger-copy, .recent-note-open small, .statusbar-path, .vault-error";
  const problems = [];
  const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  for (const region of document.querySelectorAll(".app-header, .rail, .workspace, .context-panel")) {
    if (!shown(region)) continue;
    const area = region.getBoundingClientRect();
    const controls = [...region.querySelectorAll("button, [role=tab], .save-state, .vault-error")].filter(shown);
    for (const control of controls) {
      const box = control.getBoundingClientRect();
      if (!within(box, area) || !within(box, view)) problems.push(named(control) + ": outside its region");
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
        if (wraps && !(mayWrap && control.matches(mayWrap))) problems.push(named(control) + ": its label wraps");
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

describe("cramped widths", () => {
  const layouts = [
    // The narrowest window that shows the left rail, and one that hides it, with both panels at their narrowest.
    { language: "en", width: 981, left: 160, right: 200 },
    { language: "en", width: 980, left: 160, right: 200 },
    { language: "en", width: 981, left: 176, right: 240 },
    // The default layout in every language; a rail section's label longer than the rail takes two lines.
    ...["zh-CN", "en", "es", "ja", "ko"].map((language) => ({ language, width: 1320, left: 176, right: 240 })),
  ];

  test("leave every label whole, on one line and clear of the others", async (t) => {
    const { dataHome } = await signedIn("Maximiliana Featherstonehaugh");
    await withWindow(t, dataHome, async (app) => {
      await waitForNote(app, NOTE);
      const found = [];
      for (const { language, width, left, right } of layouts) {
        await restartPage(app, {
          settings: { language },
          layout: { "larkpen-plugin-left-width": left, "larkpen-plugin-right-width": right },
          width,
        });
        await waitForNote(app, NOTE);
        await expandRail(app);
        await waitFor("the rail's sections expanded", () =>
          app.driver.executeScript("return !document.querySelector('.sidebar-section-toggle[aria-expanded=\"false\"]')"),
        );
        const mayWrap = language === "en" ? "" : ".sidebar-section-toggle";
        for (const problem of await app.driver.executeScript(CRAMPED, mayWrap)) found.push(`${language} at ${width} (${left}/${right}): ${problem}`);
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
