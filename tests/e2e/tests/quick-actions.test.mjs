// The quick actions in the real window, against the stand-in's model
// endpoint ("custom" provider, key in the test keyring) and its hosted route
// (the cloud provider, a signed-in account): an answer replaces the body or is
// appended and reaches the file by autosave, a selection action replaces the
// selection, an action left while it streams changes no text while its
// request runs to its end, a model error and an exhausted quota show their texts, and a cloud
// request brings the account's usage figures up to date.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { find, waitFor } from "../support/app.mjs";
import { vaultWindows, waitForNote } from "../support/vault.mjs";

const require = createRequire(import.meta.url);
const { By, Key } = require("selenium-webdriver");

const windows = vaultWindows();

const control = async (method, path, body) => {
  const reply = await fetch(`${windows.origin}/__control/${path}`, { method, body: body && JSON.stringify(body) });
  assert.ok(reply.ok, `${method} ${path} answered ${reply.status}`);
  return reply.json();
};

/** The model endpoint's next answer: `text` streamed in pieces of `size` characters, `delay` ms apart. */
function scriptAnswer(text, { size = 4, delay = 5 } = {}) {
  const event = (value) => `data: ${JSON.stringify(value)}\n\n`;
  const chunks = [];
  for (let i = 0; i < text.length; i += size) chunks.push(event({ type: "response.output_text.delta", delta: text.slice(i, i + size) }));
  const response = { id: "resp_e2e", status: "completed", output: [{ type: "message", content: [{ type: "output_text", text }] }] };
  chunks.push(event({ type: "response.completed", response }), "data: [DONE]\n\n");
  return control("POST", "replies", { method: "POST", path: "/v1/responses", contentType: "text/event-stream", chunks, chunkDelayMs: delay });
}

const modelRequests = async () =>
  (await control("GET", "requests")).filter((request) => request.method === "POST" && request.path === "/v1/responses");

/** A signed-in user's vault with one note, open in the window on the quick-actions tab. */
async function openOn(text, { custom = true } = {}) {
  await control("DELETE", "replies");
  await control("DELETE", "requests");
  const prepared = await windows.prepare({ "Notes/A.md": text });
  const app = await windows.open(prepared.dataHome, "Notes/A.md");
  try {
    if (custom) assert.deepEqual(await app.invoke("save_ai_api_key", { provider: "custom", apiKey: "sk-e2e" }), { ok: true, value: null });
    const settings = custom ? { aiProvider: "custom", aiBaseUrl: `${windows.origin}/v1`, aiModel: "standin-model" } : {};
    await app.driver.executeScript(
      "localStorage.setItem('larkpen-settings', JSON.stringify(arguments[0])); localStorage.setItem('larkpen-right-tab', 'outline');",
      settings,
    );
    await app.driver.navigate().refresh();
    await waitForNote(app, "Notes/A.md");
  } catch (error) {
    await app.stop();
    throw error;
  }
  return { app, ...prepared };
}

const panelButton = (app, label) =>
  waitFor(`the button ${label}`, async () =>
    (await app.driver.findElements(By.xpath(`//section[contains(@class, "quick-actions-panel")]//button[normalize-space() = "${label}"]`)))[0],
  );

async function run(app, label) {
  await (await panelButton(app, label)).click();
  await (await panelButton(app, "运行")).click();
}

/** Selects the editor's last line with the keyboard. */
async function selectLastLine(app) {
  await (await find(app, ".cm-content")).click();
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).keyDown(Key.SHIFT).sendKeys(Key.HOME).keyUp(Key.SHIFT).perform();
}

/** Waits for the file to hold the text; on a time-out, shows what it holds. */
async function waitForDisk(disk, path, text) {
  await waitFor(`${JSON.stringify(text)} in ${path}`, () => disk(path) === text).catch(() => assert.equal(disk(path), text));
}

const shown = (app, css) => app.driver.executeScript("return document.querySelector(arguments[0])?.textContent ?? null", css);
const waitForShown = (app, css) => waitFor(css, () => shown(app, css));
const editorText = (app) => shown(app, ".cm-content");

describe("quick actions on the model endpoint", () => {
  test("改进当前笔记 replaces the body and 总结当前笔记 appends, each reaching the file", async () => {
    const { app, disk } = await openOn("# A\n\nfirst draft\n");
    try {
      await scriptAnswer("a better draft");
      await run(app, "改进当前笔记");
      assert.equal(await waitForShown(app, ".quick-action-result"), "a better draft");
      const [sent] = await modelRequests();
      assert.equal(sent.headers.authorization, "Bearer sk-e2e");
      const payload = JSON.parse(sent.body);
      assert.match(payload.input, /^请改进以下 Markdown 笔记.*不要解释。\n\nfirst draft$/s);
      assert.deepEqual({ ...payload, input: undefined }, {
        model: "standin-model",
        input: undefined,
        max_output_tokens: 4096,
        store: false,
        stream: true,
      });
      await (await panelButton(app, "替换正文")).click();
      await waitForDisk(disk, "Notes/A.md", "# A\n\na better draft\n");
      assert.equal(await shown(app, ".quick-action-result"), null);

      await scriptAnswer("  ## 笔记摘要\n- 一个要点  ");
      await run(app, "总结当前笔记");
      await waitForShown(app, ".quick-action-result");
      await (await panelButton(app, "追加到笔记")).click();
      // The appended text ends in a line feed, and the saved text adds its own after the body.
      await waitForDisk(disk, "Notes/A.md", "# A\n\na better draft\n\n## 笔记摘要\n- 一个要点\n\n");
    } finally {
      await app.stop();
    }
  });

  test("翻译选区 replaces the selected line only", async () => {
    const { app, disk } = await openOn("# A\n\nkeep this\n翻译这一行\n");
    try {
      await selectLastLine(app);
      await scriptAnswer("Translate this line");
      await run(app, "翻译选区");
      await waitForShown(app, ".quick-action-result");
      const payload = JSON.parse((await modelRequests()).at(-1).body);
      assert.match(payload.input, /\n\n翻译这一行$/);
      await (await panelButton(app, "替换选区")).click();
      await waitForDisk(disk, "Notes/A.md", "# A\n\nkeep this\nTranslate this line\n");
    } finally {
      await app.stop();
    }
  });

  test("every other action runs on its input and offers its own apply button; 整理附件 opens the attachments", async () => {
    const { app, disk } = await openOn("# A\n\nkeep this\nselected words\n");
    try {
      await selectLastLine(app);
      for (const [label, prompt, input, apply] of [
        ["建议标题和标签", "请根据以下 Markdown 笔记推荐一个准确标题和 3–5 个 Obsidian 标签。", "keep this\nselected words", "追加到笔记"],
        ["改写选区", "请润色并改写下面选中的 Markdown 文本", "selected words", "替换选区"],
        ["解释选区", "请解释下面选中的内容。", "selected words", "替换选区"],
        ["续写选区", "请沿用下面选中文本的语言、语气和 Markdown 结构自然续写。", "selected words", "替换选区"],
      ]) {
        await scriptAnswer(`answer of ${label}`);
        await run(app, label);
        assert.equal(await waitForShown(app, ".quick-action-result"), `answer of ${label}`, label);
        const sent = JSON.parse((await modelRequests()).at(-1).body).input;
        assert.ok(sent.startsWith(prompt) && sent.endsWith(`\n\n${input}`), `${label} sent ${JSON.stringify(sent)}`);
        await panelButton(app, apply);
        await (await panelButton(app, "丢弃")).click();
      }
      await (await panelButton(app, "整理附件")).click();
      await (await panelButton(app, "打开附件")).click();
      await waitFor("the attachments tab", async () => (await (await find(app, '[data-tab="attachments"]')).getAttribute("aria-selected")) === "true");
      assert.equal(disk("Notes/A.md"), "# A\n\nkeep this\nselected words\n");
    } finally {
      await app.stop();
    }
  });

  test("a model error shows the back end's text", async () => {
    const { app, disk } = await openOn("# A\n\nfirst draft\n");
    try {
      await control("POST", "replies", { method: "POST", path: "/v1/responses", status: 500, body: "model overloaded", contentType: "text/plain" });
      await run(app, "总结当前笔记");
      assert.equal(await waitForShown(app, ".quick-action-error"), "AI 服务返回 500 Internal Server Error: model overloaded");
      assert.equal(await (await find(app, ".quick-action-error")).getAttribute("role"), "alert");
      assert.equal(disk("Notes/A.md"), "# A\n\nfirst draft\n");
    } finally {
      await app.stop();
    }
  });
});

describe("quick actions through Larkpen Cloud", () => {
  const remaining = async (app) => (await (await find(app, ".account-trigger")).getAttribute("aria-label")).replace(/^Writer，剩余 /, "");

  test("an action left while it streams changes no text, and its request still ends with a usage refresh", async () => {
    // The stand-in echoes the prompt back in small pieces, so a long body streams for a few seconds.
    const body = "一段需要很久才能流完的正文。".repeat(20);
    const { app, disk } = await openOn(`# A\n\n${body}\n`, { custom: false });
    try {
      await control("DELETE", "requests");
      await run(app, "改进当前笔记");
      const recorded = async (path) => (await control("GET", "requests")).filter((request) => request.path === path).length;
      await waitFor("the hosted request", async () => (await recorded("/api/ai/responses")) === 1);
      await panelButton(app, "正在运行…");
      await (await find(app, '[data-tab="notes"]')).click();
      await waitFor("the usage refresh that follows the request's end", async () => (await recorded("/api/ai/usage")) === 1);
      await (await find(app, '[data-tab="outline"]')).click();
      await panelButton(app, "运行");
      assert.equal(await shown(app, ".quick-action-result"), null);
      assert.equal(await editorText(app), body);
      assert.equal(disk("Notes/A.md"), `# A\n\n${body}\n`);
    } finally {
      await app.stop();
    }
  });

  test("a cloud request refreshes the usage figures, and an exhausted quota shows its JSON text", async () => {
    const { app } = await openOn("# A\n\nfirst draft\n", { custom: false });
    try {
      const before = Number(await remaining(app));
      await run(app, "总结当前笔记");
      assert.match(await waitForShown(app, ".quick-action-result"), /^（Larkpen Cloud）你说：请总结以下 Markdown 笔记/);
      await waitFor("the usage to be refreshed", async () => Number(await remaining(app)) === before - 1);
      const hosted = (await control("GET", "requests")).filter((request) => request.path === "/api/ai/responses");
      assert.equal(JSON.parse(hosted[0].body).workspaceMode, "desktop-local");

      const usage = { quota: 200, usedToday: 200, remaining: 0 };
      await control("POST", "replies", {
        method: "POST",
        path: "/api/ai/responses",
        status: 429,
        body: JSON.stringify({ error: "今日 AI 额度已用完", usage }),
      });
      await control("POST", "replies", { method: "GET", path: "/api/ai/usage", body: JSON.stringify({ usage: { ...usage, reset: "" } }) });
      await run(app, "改进当前笔记");
      assert.equal(
        await waitForShown(app, ".quick-action-error"),
        '{"code":"quota_exceeded","message":"今日 AI 额度已用完","usage":{"quota":200,"remaining":0,"usedToday":200}}',
      );
      await waitFor("the usage to show the exhausted quota", async () => (await remaining(app)) === "0");
      assert.equal((await app.driver.findElements(By.css(".quick-action-result"))).length, 0);
    } finally {
      await app.stop();
    }
  });
});
