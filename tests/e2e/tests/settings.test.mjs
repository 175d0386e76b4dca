// The settings dialog in the real window against the stand-in cloud and the
// desktop keyring: it opens from the header and the account menu at their
// sections, a saved language relabels the workspace without a restart, the
// autosave delay and a recorded shortcut take effect at once, an invalid
// value blocks saving, a stored value outside its rule opens the page on its
// section, the backdrop discards the working copy, the quota refreshes, and
// an API key goes to the keyring and never into the page.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { find, saveScreenshot, waitFor } from "../support/app.mjs";
import { vaultWindows, waitForNote } from "../support/vault.mjs";

const require = createRequire(import.meta.url);
const { By, Key } = require("selenium-webdriver");

const windows = vaultWindows();

const NOTE = "Notes/A.md";

/** A signed-in user's window on a vault with one note, speaking Chinese; a failure leaves a screenshot. */
async function withWorkspace(t, body) {
  const user = await windows.prepare({ [NOTE]: "# A\n\nfirst line\n" });
  const app = await windows.open(user.dataHome, NOTE);
  try {
    await app.driver.executeScript("localStorage.setItem('larkpen-settings', JSON.stringify({ language: 'zh-CN' }))");
    await app.driver.navigate().refresh();
    await waitForNote(app, NOTE);
    await body(app, user);
  } catch (error) {
    await saveScreenshot(app, t, t.name).catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
}

const text = (app, css) => app.driver.executeScript("return document.querySelector(arguments[0])?.textContent.trim() ?? null", css);
const exists = (app, css) => app.driver.executeScript("return document.querySelector(arguments[0]) !== null", css);
const storedSettings = (app) => app.driver.executeScript("return JSON.parse(localStorage.getItem('larkpen-settings') ?? 'null')");

/** The control of the dialog's row with this label. */
const row = (app, label) =>
  waitFor(`the row ${label}`, () =>
    app.driver.executeScript(
      `const label = [...document.querySelectorAll(".settings-content .setting-row label")].find((l) => l.textContent === arguments[0]);
       return label ? document.getElementById(label.htmlFor) : null;`,
      label,
    ),
  );

/** The message under the control of the row with this label, or null. */
const rowMessage = (app, label) =>
  app.driver.executeScript(
    `const label = [...document.querySelectorAll(".settings-content .setting-row label")].find((l) => l.textContent === arguments[0]);
     return label?.closest(".setting-row").querySelector(".setting-control > em")?.textContent ?? null;`,
    label,
  );

/** The row's hint, as the API key row shows its status. */
const rowHint = (app, label) =>
  app.driver.executeScript(
    `const label = [...document.querySelectorAll(".settings-content .setting-row label")].find((l) => l.textContent === arguments[0]);
     return label?.parentElement.querySelector("small")?.textContent ?? null;`,
    label,
  );

const button = (app, scope, label) =>
  waitFor(`the button ${label}`, async () => {
    for (const candidate of await app.driver.findElements(By.css(`${scope} button`))) {
      if ((await candidate.getText()) === label && (await candidate.isDisplayed())) return candidate;
    }
    return null;
  });

const openFromHeader = async (app) => (await find(app, ".app-header-actions .icon-button")).click();

async function openFromAccountMenu(app) {
  await (await find(app, ".account-trigger")).click();
  await (await button(app, ".account-popover", "账号设置")).click();
}

const goTo = async (app, label) => (await button(app, ".settings-nav", label)).click();
const save = async (app) => (await find(app, ".settings-header-back")).click();
const waitClosed = (app) => waitFor("the dialog to close", async () => !(await exists(app, ".settings-modal")));
const activeSection = (app) => text(app, ".settings-nav button.active");

async function choose(app, label, value) {
  await (await row(app, label)).click();
  await (await find(app, `.settings-content select option[value="${value}"]`)).click();
}

async function replaceText(app, label, value) {
  const field = await row(app, label);
  await field.clear();
  await field.sendKeys(value);
}

/** Ctrl+Shift and the key, as the keyboard sends them. */
const chord = (app, key) =>
  app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys(key).keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();

async function control(path, body, method = "POST") {
  const reply = await fetch(`${windows.origin}${path}`, { method, body: body && JSON.stringify(body) });
  assert.ok(reply.ok, `${path} answered ${reply.status}`);
}

describe("opening", () => {
  test("the header opens the vault section, the account menu the account section with the quota and its refresh", (t) =>
    withWorkspace(t, async (app, { vault }) => {
      await openFromHeader(app);
      await find(app, ".settings-modal #settings-vault");
      assert.equal(await activeSection(app), "Vault 与文件");
      assert.equal(await text(app, ".settings-vault-card .settings-vault-state"), "已授权");
      assert.ok((await text(app, ".settings-vault-card")).includes(vault));
      await save(app);
      await waitClosed(app);

      await openFromAccountMenu(app);
      await find(app, ".settings-modal #settings-account");
      assert.equal(await activeSection(app), "账号与额度");
      const figures = () => text(app, ".settings-quota-grid");
      assert.match(await figures(), /每日额度\s*200\s*今日已用\s*0\s*今日剩余\s*200/);

      await control("/__control/replies", {
        method: "GET",
        path: "/api/ai/usage",
        status: 200,
        contentType: "application/json",
        body: JSON.stringify({ usage: { quota: 200, usedToday: 12, remaining: 188, reset: "2026-08-28T00:00:00Z" } }),
      });
      await (await button(app, ".settings-account-actions", "刷新额度")).click();
      await waitFor("the new figures", async () => /今日已用\s*12\s*今日剩余\s*188/.test(await figures()));
      assert.equal(await text(app, ".account-trigger-copy small"), "剩余 188");

      // A refresh the service fails marks the figures stale and keeps them; the button is usable again.
      await control("/__control/replies", { method: "GET", path: "/api/ai/usage", status: 503, body: "down" });
      await (await button(app, ".settings-account-actions", "刷新额度")).click();
      await waitFor("the stale note", async () => (await text(app, ".settings-account-actions small")) === "额度可能已更新");
      assert.match(await figures(), /今日剩余\s*188/);
      assert.ok(await (await button(app, ".settings-account-actions", "刷新额度")).isEnabled());
    }));
});

describe("saving", () => {
  test("a saved language relabels the dialog at once and the workspace after saving, and the theme and font follow, without a restart", (t) =>
    withWorkspace(t, async (app) => {
      // A mark on the page that a reload would wipe.
      await app.driver.executeScript("window.__sameLoad = true");
      await openFromHeader(app);
      await goTo(app, "语言与地区");
      await choose(app, "界面语言", "en");
      await waitFor("the dialog in English", async () => (await text(app, ".settings-header-back")) === "Save settings");
      await goTo(app, "Appearance & editor");
      await choose(app, "Theme", "dark");
      await replaceText(app, "Editor font size", "20");
      // The workspace behind keeps the settings in use until the save.
      assert.equal(await text(app, ".new-note"), "新建笔记");
      const look = () =>
        app.driver.executeScript(
          "const root = document.documentElement; return [root.dataset.theme, getComputedStyle(document.querySelector('.cm-content')).fontSize]",
        );
      assert.notDeepEqual(await look(), ["dark", "20px"]);

      await save(app);
      await waitClosed(app);
      assert.equal(await text(app, ".new-note"), "New note");
      assert.equal(await (await find(app, ".app-header-actions .icon-button")).getAttribute("title"), "Settings");
      assert.equal(await text(app, ".save-state"), "Saved to Vault");
      assert.deepEqual(await look(), ["dark", "20px"]);
      assert.equal((await storedSettings(app)).language, "en");
      assert.equal(await app.driver.executeScript("return window.__sameLoad === true"), true);

      // In the dark theme too, a value out of range marks its field with the danger colour.
      await openFromHeader(app);
      await goTo(app, "Appearance & editor");
      await replaceText(app, "Editor font size", "99");
      await waitFor("the row's message", async () => (await rowMessage(app, "Editor font size")) !== null);
      const border = await app.driver.executeScript(
        "return [getComputedStyle(arguments[0]).borderTopColor, getComputedStyle(document.documentElement).getPropertyValue('--danger').trim()]",
        await row(app, "Editor font size"),
      );
      assert.deepEqual(border, ["rgb(243, 162, 151)", "#f3a297"]);
    }));

  test("a longer autosave delay holds the next write back for its pause", (t) =>
    withWorkspace(t, async (app, { disk }) => {
      await openFromHeader(app);
      await goTo(app, "编辑与保存");
      await replaceText(app, "自动保存延迟", "3000");
      await save(app);
      await waitClosed(app);

      await (await find(app, ".cm-content")).click();
      const typed = Date.now();
      await app.driver.actions().sendKeys("zz").perform();
      await waitFor("the typed text on disk", () => disk(NOTE).includes("zz"));
      const waited = Date.now() - typed;
      assert.ok(waited >= 2500, `written after ${waited} ms`);
    }));

  test("an invalid value disables saving and shows its message; the backdrop closes without saving", (t) =>
    withWorkspace(t, async (app) => {
      const before = await storedSettings(app);
      await openFromHeader(app);
      await goTo(app, "编辑与保存");
      assert.equal(await rowHint(app, "自动保存延迟"), "100–10000 ms");
      await replaceText(app, "自动保存延迟", "50");
      await waitFor("the row's message", async () => (await rowMessage(app, "自动保存延迟")) === "请输入 100–10000 毫秒");
      assert.equal(await (await find(app, ".settings-header-back")).isEnabled(), false);

      await replaceText(app, "自动保存延迟", "2000");
      await waitFor("the message to go", async () => (await rowMessage(app, "自动保存延迟")) === null);
      assert.equal(await (await find(app, ".settings-header-back")).isEnabled(), true);

      // The page covers the whole window, so a press can reach the backdrop only as an event of its own.
      await app.driver.executeScript(
        "document.querySelector('.settings-backdrop').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))",
      );
      await waitClosed(app);
      assert.deepEqual(await storedSettings(app), before);

      await openFromHeader(app);
      await goTo(app, "编辑与保存");
      assert.equal(await (await row(app, "自动保存延迟")).getAttribute("value"), "500");
    }));

  test("a migrated token limit above the cloud's opens the page on its row, where mending it lets the page save", (t) =>
    withWorkspace(t, async (app) => {
      await app.driver.executeScript(
        "localStorage.setItem('larkpen-settings', JSON.stringify({ language: 'zh-CN', aiProvider: 'brisel', aiMaxOutputTokens: 200000 }))",
      );
      await app.driver.navigate().refresh();
      await waitForNote(app, NOTE);
      await openFromHeader(app);
      await find(app, ".settings-modal #settings-ai");
      assert.equal(await activeSection(app), "AI 模型");
      assert.equal(await rowMessage(app, "最大输出 Token"), "请输入有效 Token 数");
      assert.equal(await (await find(app, ".settings-header-back")).isEnabled(), false);

      await replaceText(app, "最大输出 Token", "16000");
      await waitFor("the message to go", async () => (await rowMessage(app, "最大输出 Token")) === null);
      await save(app);
      await waitClosed(app);
      const record = await storedSettings(app);
      assert.deepEqual([record.aiProvider, record.aiMaxOutputTokens], ["larkpen", 16000]);
    }));

  test("a shortcut recorded in the grid runs in the editor after saving", (t) =>
    withWorkspace(t, async (app, { disk }) => {
      await openFromHeader(app);
      await goTo(app, "快捷键");
      const field = (label) =>
        waitFor(`the ${label} field`, () =>
          app.driver.executeScript(
            `return [...document.querySelectorAll(".shortcut-grid label")].find((l) => l.querySelector("span").textContent === arguments[0])?.querySelector("input") ?? null`,
            label,
          ),
        );
      const bold = await field("粗体");
      const italic = await field("斜体");
      await bold.click();
      await chord(app, "j");
      await waitFor("the recorded letter", async () => (await bold.getAttribute("value")) === "Mod-Shift-j");
      // A shifted digit types "(", and records the digit the editor's keymap fires on.
      await italic.click();
      await chord(app, "9");
      await waitFor("the recorded digit", async () => (await italic.getAttribute("value")) === "Mod-Shift-9");
      await save(app);
      await waitClosed(app);
      const { shortcuts } = await storedSettings(app);
      assert.deepEqual([shortcuts.bold, shortcuts.italic, shortcuts.bulletList], ["Mod-Shift-j", "Mod-Shift-9", "Mod-Shift-8"]);

      await (await find(app, ".cm-content")).click();
      await app.driver.actions().sendKeys(Key.END).perform();
      await chord(app, "j");
      await app.driver.actions().sendKeys("loud").perform();
      await waitFor("the bold text on disk", () => disk(NOTE).includes("**loud**"));
      await app.driver.actions().sendKeys(Key.END, Key.ENTER).perform();
      await chord(app, "9");
      await app.driver.actions().sendKeys("soft").perform();
      await waitFor("the italic text on disk", () => disk(NOTE).includes("_soft_"));
    }));
});

describe("API keys", () => {
  const SECRET = "sk-e2e-settings-0123456789";
  const lookup = () => {
    try {
      return execFileSync("secret-tool", ["lookup", "target", "openai.com.larkpen.desktop.ai"], { encoding: "utf8" });
    } catch {
      return null; // secret-tool answers 1 when nothing is stored
    }
  };

  test("a key is saved to the keyring and deleted from it, and never reaches the page's storage or markup", (t) =>
    withWorkspace(t, async (app, { dataHome }) => {
      await openFromHeader(app);
      await goTo(app, "AI 模型");
      await choose(app, "Provider", "openai");
      await waitFor("the missing key", async () => (await rowHint(app, "API Key")) === "尚未保存");

      const field = await row(app, "API Key");
      await field.sendKeys(`  ${SECRET} `);
      await (await button(app, ".settings-content", "保存密钥")).click();
      await waitFor("the saved key", async () => (await rowHint(app, "API Key")) === "已保存在系统凭据库");
      assert.equal(await field.getAttribute("value"), "");
      assert.equal(await field.getAttribute("placeholder"), "••••••••");
      // The back end stores it trimmed.
      assert.equal(lookup(), SECRET);
      assert.equal(windows.invoke(dataHome, "has_ai_api_key", { provider: "openai" }), true);

      const pageHolds = () =>
        app.driver.executeScript(
          `const secret = arguments[0];
           const stored = Object.keys(localStorage).map((key) => key + "=" + localStorage.getItem(key)).join("\\n");
           return { storage: stored.includes(secret), markup: document.documentElement.outerHTML.includes(secret) };`,
          SECRET,
        );
      assert.deepEqual(await pageHolds(), { storage: false, markup: false });

      await save(app);
      await waitClosed(app);
      const record = await storedSettings(app);
      assert.equal(record.aiProvider, "openai");
      assert.ok(!JSON.stringify(record).includes(SECRET));

      await openFromHeader(app);
      await goTo(app, "AI 模型");
      await waitFor("the stored key", async () => (await rowHint(app, "API Key")) === "已保存在系统凭据库");
      await (await button(app, ".settings-content", "删除")).click();
      await (await find(app, ".confirm-danger")).click();
      await waitFor("the deleted key", async () => (await rowHint(app, "API Key")) === "尚未保存");
      assert.equal(lookup(), null);
      assert.equal(windows.invoke(dataHome, "has_ai_api_key", { provider: "openai" }), false);
      assert.deepEqual(await pageHolds(), { storage: false, markup: false });
    }));
});
