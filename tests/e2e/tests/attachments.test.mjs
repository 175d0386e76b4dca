// Attachments and voice input in the real window against a real vault and the
// cloud stand-in: upload through the picker, a file dropped from the desktop
// onto the editor, a pasted screenshot, deleting a referenced file, the 20 MB
// drop limit, and speech to text with the web view's mock microphone, granted
// and refused.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { existsSync, readdirSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { find, offerOnClipboard, saveScreenshot, waitFor } from "../support/app.mjs";
import { vaultWindows } from "../support/vault.mjs";

const { By, Key } = createRequire(import.meta.url)("selenium-webdriver");

const windows = vaultWindows();
let files;

before(() => {
  files = windows.folder("files");
  writeFileSync(join(files, "chart.png"), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]));
  writeFileSync(join(files, "report.pdf"), "%PDF-1.4 a report");
  writeFileSync(join(files, "trip notes.txt"), "hello from the desktop");
  writeFileSync(join(files, "huge.bin"), "");
  truncateSync(join(files, "huge.bin"), 20 * 1024 * 1024 + 1);
});

const control = (path, init) => fetch(`${windows.origin}/__control/${path}`, init).then((reply) => reply.json());

/**
 * The window on a signed-in user's vault holding Notes/A.md with `body`,
 * shown once the note is; body gets the app; a failure leaves a screenshot.
 */
async function withNote(t, body, { text = "Hello world", env = {}, beside = {} } = {}) {
  const besideNote = Object.fromEntries(Object.entries(beside).map(([name, content]) => [`Notes/${name}`, content]));
  const page = await windows.prepare({ "Notes/A.md": `# A\n\n${text}\n`, ...besideNote });
  const answers = join(page.dataHome, "dialog-answers");
  writeFileSync(answers, "");
  const app = await windows.open(page.dataHome, "Notes/A.md", { env: { LARKPEN_DIALOG_ANSWERS: answers, ...env } });
  try {
    await body({ app, ...page, note: () => page.disk("Notes/A.md"), answerDialog: (paths) => writeFileSync(answers, paths.join("\n")) });
  } catch (error) {
    await saveScreenshot(app, t, t.name).catch(() => {});
    throw error;
  } finally {
    await app.stop();
  }
}

const stored = (vault) => readdirSync(join(vault, "Notes")).filter((name) => name !== "A.md").sort();
const panelText = (app) => app.driver.executeScript("return document.querySelector('.attachment-panel')?.textContent ?? ''");
const errorText = (app) => app.driver.executeScript("return document.querySelector('.vault-error')?.textContent ?? ''");
const savedNote = (page, check) => waitFor("the note on disk", () => check(page.note()) && page.note());

async function clickLabel(app, label) {
  await (await find(app, `button[aria-label="${label}"]`)).click();
}

/** The toolbar's row of the category, then its button. */
async function toolbarButton(app, category, label) {
  const tabs = await app.driver.findElements(By.css(".toolbar-category-tabs button"));
  for (const tab of tabs) if ((await tab.getText()) === category) await tab.click();
  await clickLabel(app, label);
}

/** Puts the editor's cursor after `offset` characters of the body's first line, as a click there would. */
async function cursorAt(app, offset) {
  await (await find(app, ".cm-content")).click();
  await app.driver.executeScript(
    `const line = document.querySelector(".cm-content .cm-line");
     const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
     getSelection().collapse(walker.nextNode() ?? line, arguments[0]);`,
    offset,
  );
  // The editor takes the page's selection on the selectionchange that follows.
  await waitFor("the cursor", () =>
    app.driver.executeScript("return getSelection().anchorOffset === arguments[0] && document.activeElement.classList.contains('cm-content')", offset),
  );
}

/** The editor's middle, in the window's coordinates. */
const editorPoint = (app) =>
  app.driver.executeScript(`
    const box = document.querySelector(".cm-content").getBoundingClientRect();
    return [box.left + box.width / 2, box.top + Math.min(box.height / 2, 40)];`);

describe("attachments", () => {
  test("two files picked with the insert-image button are stored beside the note and both referenced at the cursor", (t) =>
    withNote(t, async (page) => {
      const { app } = page;
      page.answerDialog([join(files, "chart.png"), join(files, "report.pdf")]);
      await cursorAt(app, 5);
      await toolbarButton(app, "插入", "插入图片");
      const text = await savedNote(page, (note) => note.includes("report.pdf"));
      assert.equal(text, "# A\n\nHello![[chart.png]][report.pdf](./report.pdf) world\n");
      assert.deepEqual(stored(page.vault), ["chart.png", "report.pdf"]);
      await toolbarButton(app, "插入", "附件");
      await waitFor("the list", async () => (await panelText(app)).includes("2 个文件"));
      assert.equal(await panelText(app), "附件2 个文件上传附件chart.png11 Breport.pdf17 B");
    }));

  test("a file dropped from the desktop onto the editor is stored and linked where it fell", (t) =>
    withNote(t, async (page) => {
      const [x, y] = await editorPoint(page.app);
      assert.equal(page.app.dropFiles(x, y, [join(files, "trip notes.txt")]), "dropped");
      const text = await savedNote(page, (note) => note.includes("trip notes.txt"));
      assert.match(text, /\[trip notes\.txt\]\(\.\/trip notes\.txt\)/);
      assert.deepEqual(stored(page.vault), ["trip notes.txt"]);
    }));

  test("a dropped file over 20 MB is refused before it is read; nothing is stored", (t) =>
    withNote(t, async (page) => {
      const [x, y] = await editorPoint(page.app);
      assert.equal(page.app.dropFiles(x, y, [join(files, "huge.bin")]), "dropped");
      await waitFor("the refusal", async () => (await errorText(page.app)) !== "");
      assert.equal(await errorText(page.app), "Error: 附件 huge.bin 超过拖放 20 MB 限制，请使用附件面板上传");
      assert.deepEqual(stored(page.vault), []);
      assert.equal(page.note(), "# A\n\nHello world\n");
    }));

  test("a screenshot pasted from the clipboard is stored under the time and embedded at the cursor", (t) =>
    withNote(t, async (page) => {
      const { app } = page;
      await cursorAt(app, 0);
      const clipboard = await offerOnClipboard("image/png", join(files, "chart.png"));
      try {
        // The page hears of a new clipboard owner a moment after it takes over;
        // until then a paste holds no file. Each paste is seen as it reaches
        // the page, so a paste that held the image is never repeated, however
        // long the app then takes to store it.
        await app.driver.executeScript(`
          window.__filesPasted = [];
          document.addEventListener("paste", (event) => window.__filesPasted.push(event.clipboardData?.files.length ?? 0), true);`);
        await waitFor("a paste that holds the image", async () => {
          const before = await app.driver.executeScript("return window.__filesPasted.length");
          await (await find(app, ".cm-content")).sendKeys(Key.chord(Key.CONTROL, "v"));
          const pasted = await waitFor("the paste", async () => {
            const seen = await app.driver.executeScript("return window.__filesPasted");
            return seen.length > before && seen.slice(before);
          });
          return pasted.some((files) => files > 0);
        });
        await waitFor("a stored file", () => stored(page.vault).length > 0);
      } finally {
        clipboard.stop();
      }
      const [name] = stored(page.vault);
      assert.match(name, /^Pasted image \d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.png$/);
      const text = await savedNote(page, (note) => note.includes(name));
      assert.equal(text, `# A\n\n![[${name}]]Hello world\n`);
    }));

  test("deleting a file the note references warns first, then removes it from disk and the list", (t) =>
    withNote(
      t,
      async (page) => {
        const { app, vault } = page;
        await toolbarButton(app, "插入", "附件");
        await waitFor("the file in the list", async () => (await panelText(app)).includes("chart.png"));
        await (await find(app, '.attachment-delete[title="删除附件"]')).click();
        const dialog = await find(app, '[role="alertdialog"]');
        assert.match(await dialog.getText(), /附件“chart\.png”仍被当前笔记引用，删除后引用将失效。/);
        await (await find(app, ".confirm-danger")).click();
        await waitFor("the empty list", async () => (await panelText(app)).includes("暂无附件"));
        assert.equal(existsSync(join(vault, "Notes", "chart.png")), false);
      },
      { text: "See ![[chart.png]]", beside: { "chart.png": "png" } },
    ));
});

describe("voice input", () => {
  const micState = (app) => app.driver.executeScript("return document.querySelector('.voice-button')?.dataset.state");
  // The web view's capture road starts slowly on a busy machine.
  const waitForMic = (app, state) => waitFor(`the microphone ${state}`, async () => (await micState(app)) === state);
  // Counts the recorder's non-empty slices, so a test stops only once there is sound to send.
  const COUNT_SLICES = `
    const Recorder = window.MediaRecorder;
    window.slices = 0;
    window.MediaRecorder = class extends Recorder {
      constructor(...args) {
        super(...args);
        this.addEventListener("dataavailable", (event) => { if (event.data.size > 0) window.slices++; });
      }
    };`;

  test("with the mock microphone: record, type before the cursor, stop, and the stand-in's transcript goes in at the cursor's place, spaced, and is saved", (t) =>
    withNote(
      t,
      async (page) => {
        const { app } = page;
        await control("requests", { method: "DELETE" });
        await control("replies", {
          method: "POST",
          body: JSON.stringify({ method: "POST", path: "/api/stt/transcribe", body: { text: "big" } }),
        });
        try {
          await cursorAt(app, 5);
          const mic = await find(app, ".voice-button");
          // The first button of the pinned group.
          assert.equal(await app.driver.executeScript("return document.querySelector('.toolbar-pinned').firstElementChild.className"), "voice-button idle");
          await app.driver.executeScript(COUNT_SLICES);
          await mic.click();
          await waitForMic(app, "recording");
          assert.equal(await mic.getAttribute("aria-label"), "停止录音");
          await waitFor("a slice of sound", () => app.driver.executeScript("return window.slices > 0"));
          // Typed at the start of the note while recording: the place after "Hello" moves along.
          await (await find(app, ".cm-content")).click();
          await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).sendKeys("NEW ").perform();
          await savedNote(page, (note) => note.includes("NEW "));
          await mic.click();
          await waitForMic(app, "idle");
          assert.equal(await errorText(app), "");
          assert.equal(await savedNote(page, (note) => note.includes("big")), "# A\n\nNEW Hello big world\n");
          const [upload] = (await control("requests")).filter((request) => request.path === "/api/stt/transcribe");
          const file = upload.parts.find((part) => part.name === "file");
          assert.equal(file.fileName, "larkpen-voice.m4a");
          assert.match(file.contentType, /^audio\/mp4/);
          // The interface language follows the system's, English on the test display.
          assert.equal(upload.parts.find((part) => part.name === "language").content, "en");
        } finally {
          await control("replies", { method: "DELETE" });
        }
      },
      { env: { LARKPEN_MOCK_CAPTURE: "1" } },
    ));

  test("refused: a hint the first time, the system's microphone settings the second", (t) =>
    withNote(
      t,
      async (page) => {
        const { app } = page;
        const mic = await find(app, ".voice-button");
        await mic.click();
        await waitForMic(app, "denied");
        assert.equal(await mic.getAttribute("aria-label"), "重新获取麦克风权限");
        assert.equal(await errorText(app), "无法使用麦克风，点击麦克风按钮重新授权");
        await mic.click();
        await waitFor("the settings", () => app.openerLog().includes("microphone-settings"));
        await waitFor("the message", async () => (await errorText(app)) === "系统仍拒绝麦克风权限，已打开麦克风隐私设置");
        assert.equal(await micState(app), "denied");
      },
      { env: { LARKPEN_MOCK_CAPTURE: "refuse" } },
    ));
});
