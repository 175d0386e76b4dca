// The agent panel in the real window against the stand-in's hosted model
// route, scripted to answer with streamed text, reasoning and function
// calls: a question answered live, the vault tools run by the agent and from
// the drawer, proposed writes approved after an edit (the open note and a new
// one) or rejected, a stop while the answer streams, and conversations kept
// per vault across a restart, renamed and deleted.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { join } from "node:path";
import { utimesSync, writeFileSync } from "node:fs";
import { find, freshFolder, removeFolder, sleep, waitFor } from "../support/app.mjs";
import { click, hasElement, statusPath, vaultWindows } from "../support/vault.mjs";

const require = createRequire(import.meta.url);
const { By, Key } = require("selenium-webdriver");

const windows = vaultWindows();
const HOSTED = "/api/ai/responses";

const control = async (method, path, body) => {
  const origin = new URL(process.env.LARKPEN_CLOUD_API_BASE).origin;
  const reply = await fetch(`${origin}/__control/${path}`, { method, body: body && JSON.stringify(body) });
  assert.ok(reply.ok, `${method} ${path} answered ${reply.status}`);
  return reply.json();
};

const event = (value) => `data: ${JSON.stringify(value)}\n\n`;

/** The hosted route's next answer: reasoning and text pieces streamed `delay` ms apart, then the response. */
function scriptReply({ thinking = [], text = [], output, delay = 10 }) {
  const chunks = [
    ...thinking.map((piece) => event({ type: "response.reasoning_text.delta", delta: piece })),
    ...text.map((piece) => event({ type: "response.output_text.delta", delta: piece })),
    event({ type: "response.completed", response: { id: "resp_e2e", status: "completed", output } }),
    "data: [DONE]\n\n",
  ];
  return control("POST", "replies", { method: "POST", path: HOSTED, contentType: "text/event-stream", chunks, chunkDelayMs: delay });
}

const message = (text) => ({ type: "message", id: "msg_e2e", status: "completed", content: [{ type: "output_text", text }] });
const say = (text) => scriptReply({ text: [text], output: [message(text)] });
const callTool = (id, name, args) =>
  scriptReply({ output: [{ type: "function_call", id: `fc_${id}`, call_id: `call_${id}`, name, arguments: JSON.stringify(args) }] });

/** The payloads the hosted route received, in order. */
const modelPayloads = async () =>
  (await control("GET", "requests")).filter((r) => r.method === "POST" && r.path === HOSTED).map((r) => JSON.parse(r.body));

/** The text the model was given as the result of its call `call_<id>` (the toolkit sends it as a text part). */
function toolOutput(payload, id) {
  const output = payload.input.find((item) => item.type === "function_call_output" && item.call_id === `call_${id}`)?.output;
  return output === undefined ? undefined : JSON.parse(output).text;
}

/** A signed-in user's vault open in the window, with the AI tab opened from the left rail. */
async function openAgent(files = { "Notes/A.md": "# A\n\nfirst line\n" }) {
  await control("DELETE", "replies");
  await control("DELETE", "requests");
  const prepared = await windows.prepare(files);
  const app = await windows.open(prepared.dataHome, "Notes/A.md");
  await (await find(app, ".sidebar-ai-shortcut")).click();
  await find(app, '[role="log"][aria-label="AI 对话内容"]');
  return { app, ...prepared };
}

const js = (app, script, ...args) => app.driver.executeScript(script, ...args);
const texts = (app, css) => js(app, "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", css);
const answers = (app) => texts(app, ".agent-message.assistant:not(.streaming) .agent-message-text");
const editorText = (app) => js(app, "return document.querySelector('.cm-content').textContent");

async function ask(app, text) {
  const box = await find(app, 'textarea[aria-label="AI 消息"]');
  await box.sendKeys(text, Key.ENTER);
}

const waitForAnswer = (app, text) => waitFor(`the answer ${text}`, async () => (await answers(app)).includes(text));

/** The approval dialog once it asks about `path`; its text box is replaced by `text` when given, then it is answered. */
async function answerApproval(app, path, { text, confirm }) {
  const dialog = await waitFor(`the approval for ${path}`, async () => {
    const [found] = await app.driver.findElements(By.css(".input-dialog"));
    return found && (await found.getText()).includes(`笔记“${path}”`) ? found : undefined;
  });
  assert.match(await dialog.getText(), /确认执行 AI 写入？/);
  const box = await dialog.findElement(By.css("textarea"));
  if (text !== undefined) {
    await box.clear();
    await box.sendKeys(text);
  }
  await dialog.findElement(By.xpath(`.//button[normalize-space() = "${confirm ? "确认写入" : "取消"}"]`)).click();
  await waitFor("the dialog to close", async () => !(await hasElement(app, ".input-dialog")()));
}

describe("the agent panel", () => {
  test("a question is answered with the reasoning and the text streamed live", async () => {
    const { app } = await openAgent();
    try {
      await scriptReply({
        thinking: ["先读", "一下"],
        text: ["这是", "回答"],
        output: [{ type: "reasoning", id: "rs_1", summary: [] }, message("这是回答")],
        delay: 400,
      });
      await ask(app, "总结一下");
      await waitFor("the Thinking disclosure", async () => (await texts(app, ".agent-message.streaming .agent-thinking summary"))[0] === "Thinking");
      await waitFor("the live text", async () => (await texts(app, ".agent-message.streaming .agent-message-text"))[0]?.startsWith("这是"));
      await waitForAnswer(app, "这是回答");
      assert.equal(await hasElement(app, ".agent-message.streaming")(), false);
      assert.deepEqual(await texts(app, ".agent-message.user .agent-message-text"), ["总结一下"]);

      const [payload] = await modelPayloads();
      assert.deepEqual(payload.input, [{ type: "message", role: "user", content: "当前笔记路径：Notes/A.md\n\n用户的新请求：总结一下" }]);
      assert.deepEqual(
        payload.tools.map((tool) => tool.name),
        ["read_note", "search_notes", "list_files", "write_note"],
      );
      assert.equal(payload.workspaceMode, "desktop-local");
      assert.equal(payload.store, false);
    } finally {
      await app.stop();
    }
  });

  test("the agent reads the open note for its answer; the drawer runs the tools and the self-test", async () => {
    const { app } = await openAgent({ "Notes/A.md": "# A\n\nfirst line\n", "Larkpen Notes/B.md": "# B\n" });
    try {
      await callTool(1, "read_note", { path: "Notes/A.md" });
      await say("A 只有一行");
      await ask(app, "读一下当前笔记");
      await waitForAnswer(app, "A 只有一行");
      const payloads = await modelPayloads();
      assert.equal(payloads.length, 2);
      assert.deepEqual(JSON.parse(toolOutput(payloads[1], 1)), {
        status: "completed",
        tool: "read_note",
        output: { path: "Notes/A.md", content: "# A\n\nfirst line\n" },
      });

      await click(app, "Agent 工具与运行记录");
      await click(app, "读取当前笔记");
      await click(app, "列出笔记文件");
      const search = await find(app, 'input[aria-label="测试 Vault 搜索工具"]');
      await search.sendKeys("first", Key.ENTER);
      await click(app, "Runtime 自检");
      const summaries = () => texts(app, ".agent-diagnostics details summary");
      await waitFor("four finished tools", async () => (await summaries()).filter((s) => s.endsWith("完成")).length === 4);
      assert.deepEqual(await summaries(), [
        "agent-core runtime check 完成",
        "search_notes(first) 完成",
        "list_files(Larkpen Notes) 完成",
        "read_note(Notes/A.md) 完成",
      ]);
      const [check] = await texts(app, ".agent-diagnostics details[open] .agent-activity");
      assert.deepEqual(JSON.parse(check), { status: "completed", output: "Agent Core runtime ready." });
      const results = await texts(app, ".agent-diagnostics .agent-activity");
      assert.match(results[1], /"excerpt": "first line"/);
      assert.match(results[2], /"path": "Larkpen Notes\/B.md"/);
      // The self-test asks no model.
      assert.equal((await modelPayloads()).length, 2);
    } finally {
      await app.stop();
    }
  });

  test("proposed writes are edited and approved: a new note and the open one change on disk and in the editor", async () => {
    const { app, disk } = await openAgent();
    try {
      await callTool(1, "write_note", { path: "Notes/New.md", mode: "create", content: "草稿" });
      await callTool(2, "write_note", { path: "Notes/A.md", mode: "append", content: "追加草稿" });
      await say("都写好了");
      await ask(app, "新建一条笔记，再补充当前笔记");

      await answerApproval(app, "Notes/New.md", { text: "改过的新笔记", confirm: true });
      await waitFor("the new note on disk", () => {
        try {
          return disk("Notes/New.md") === "改过的新笔记";
        } catch {
          return false;
        }
      });
      await answerApproval(app, "Notes/A.md", { text: "改过的追加", confirm: true });
      await waitForAnswer(app, "都写好了");
      assert.equal(disk("Notes/A.md"), "# A\n\nfirst line\n改过的追加");
      await waitFor("the editor to show the appended text", async () => (await editorText(app)) === "first line改过的追加");
      assert.equal(await statusPath(app), "Notes/A.md");

      const payloads = await modelPayloads();
      const call = payloads[1].input.find((item) => item.type === "function_call");
      assert.equal(JSON.parse(call.arguments).content, "改过的新笔记");
      assert.deepEqual(JSON.parse(toolOutput(payloads[2], 2)), { status: "completed", tool: "write_note", path: "Notes/A.md", mode: "append" });
    } finally {
      await app.stop();
    }
  });

  test("a rejected write changes nothing, and the model is told", async () => {
    const { app, disk } = await openAgent();
    try {
      await callTool(1, "write_note", { path: "Notes/A.md", mode: "replace", content: "全部替换" });
      await say("好的，没有改");
      await ask(app, "重写当前笔记");
      await answerApproval(app, "Notes/A.md", { confirm: false });
      await waitForAnswer(app, "好的，没有改");
      assert.equal(disk("Notes/A.md"), "# A\n\nfirst line\n");
      assert.equal(await editorText(app), "first line");
      assert.equal(toolOutput((await modelPayloads())[1], 1), "用户取消了这次笔记写入。");
    } finally {
      await app.stop();
    }
  });

  test("a write approved after the note changed outside goes to the conflict banner, not over the change", async () => {
    const { app, disk, vault } = await openAgent();
    try {
      await callTool(1, "write_note", { path: "Notes/A.md", mode: "replace", content: "AI 的版本" });
      await say("遇到冲突");
      await ask(app, "重写当前笔记");
      await waitFor("the approval", hasElement(app, ".input-dialog"));
      writeFileSync(join(vault, "Notes/A.md"), "# A\n\nfrom outside\n");
      const later = new Date(Date.now() + 120_000);
      utimesSync(join(vault, "Notes/A.md"), later, later);
      await answerApproval(app, "Notes/A.md", { confirm: true });
      await waitForAnswer(app, "遇到冲突");
      await waitFor("the conflict banner", hasElement(app, ".conflict-banner"));
      assert.equal(disk("Notes/A.md"), "# A\n\nfrom outside\n");
      assert.match(toolOutput((await modelPayloads())[1], 1), /在磁盘上已被其他程序修改/);

      await click(app, "保留并覆盖");
      await (await find(app, ".confirm-danger")).click();
      await waitFor("the approved text on disk", () => disk("Notes/A.md") === "AI 的版本");
    } finally {
      await app.stop();
    }
  });

  test("stop while the answer streams empties the live block at once and records no reply", async () => {
    const { app } = await openAgent();
    try {
      const pieces = Array.from({ length: 40 }, (_, i) => `第${i}段`);
      await scriptReply({ text: pieces, output: [message(pieces.join(""))], delay: 250 });
      await ask(app, "写一篇长文");
      await waitFor("the live text", async () => (await texts(app, ".agent-message.streaming .agent-message-text"))[0]?.startsWith("第0段"));
      await (await find(app, 'button[aria-label="停止生成"]')).click();
      assert.equal(await hasElement(app, ".agent-message.streaming")(), false);
      await find(app, 'button[aria-label="发送"]');
      await sleep(1000);
      assert.deepEqual(await answers(app), []);
      assert.deepEqual(await texts(app, ".agent-message.user .agent-message-text"), ["写一篇长文"]);

      // The stopped stream holds nothing up: the next question is answered.
      await say("新的回答");
      await ask(app, "换个问题");
      await waitForAnswer(app, "新的回答");
    } finally {
      await app.stop();
    }
  });

  test("conversations are kept per vault across a restart, and can be renamed and deleted", async () => {
    const { app: first, dataHome, vault } = await openAgent();
    let app = first;
    const other = freshFolder("other-vault");
    try {
      await say("记下了");
      await ask(app, "记住这句话");
      await waitForAnswer(app, "记下了");

      // A restart closes the window the way the app does, so the web view writes its storage out.
      await app.invoke("plugin:window|destroy", { label: "main" }).catch(() => {});
      await app.waitForExit();
      await app.stop();
      app = await windows.open(dataHome, "Notes/A.md");
      const titles = () => texts(app, ".desktop-agent-session-open strong");
      await waitFor("the kept conversation", async () => (await titles())[0] === "记住这句话");
      assert.deepEqual(await answers(app), ["记下了"]);

      // Another vault has conversations of its own.
      writeFileSync(join(other, "C.md"), "# C\n");
      assert.equal((await app.invoke("choose_vault", { path: other })).ok, true);
      await app.driver.navigate().refresh();
      await waitFor("the other vault", async () => (await statusPath(app)) === "C.md");
      await waitFor("its own list", async () => JSON.stringify(await titles()) === JSON.stringify(["新对话"]));
      assert.equal((await app.invoke("choose_vault", { path: vault })).ok, true);
      await app.driver.navigate().refresh();
      await waitFor("the first vault's list", async () => (await titles())[0] === "记住这句话");

      await (await find(app, ".desktop-agent-session-rename")).click();
      const name = await find(app, ".input-dialog input");
      await name.clear();
      await name.sendKeys("读书笔记", Key.ENTER);
      await waitFor("the new title", async () => (await titles())[0] === "读书笔记");

      await (await find(app, ".desktop-agent-session-delete")).click();
      await (await find(app, ".confirm-danger")).click();
      await waitFor("one new session", async () => JSON.stringify(await titles()) === JSON.stringify(["新对话"]));
      assert.deepEqual(await answers(app), []);
    } finally {
      await app.stop();
      removeFolder(other);
    }
  });
});
