import { installBridge, type MockBridge } from "../test/mockBridge";
import type { AppSettings } from "../model/settings";
import { defaultSettings } from "../settings/schema";
import type { NoteDocument } from "../model/note";
import { noteActionPrompts, quickActions, selectionActionPrompts } from "./actions";
import { appendToBody, noteEditCallbacks, selectionCallbacks } from "./noteEdits";
import { runNoteAction, runSelectionAction } from "./quickActions";

const settings: AppSettings = {
  ...defaultSettings,
  aiProvider: "custom",
  aiBaseUrl: "http://127.0.0.1:4010/v1",
  aiModel: "standin-model",
  aiMaxOutputTokens: 2048,
};

const note: NoteDocument = {
  path: "Larkpen Notes/a.md",
  title: "A",
  kind: "note",
  updatedAt: 0,
  tags: [],
  content: "正文\n",
  frontmatter: "tags: [x]",
  titleHeading: true,
};

function answering(text: string): MockBridge {
  const bridge = installBridge({
    stream_ai_response: (args) => {
      bridge.send(args.onEvent, { type: "started" });
      bridge.send(args.onEvent, { type: "completed", response: { output: [{ content: [{ type: "output_text", text }] }] } });
      return null;
    },
  });
  return bridge;
}

/** The UTF-8 bytes of a text, as hex, so a look-alike character shows. */
const hex = (text: string) => Buffer.from(text, "utf8").toString("hex");

describe("the prompt templates", () => {
  test("the title template has the en dash and the full-width quotation marks", () => {
    const title = noteActionPrompts.title;
    expect(hex(title)).toBe(
      hex("请根据以下 Markdown 笔记推荐一个准确标题和 3") +
        "e28093" +
        hex("5 个 Obsidian 标签。返回 Markdown，第一行为") +
        "e2809c" +
        hex("## 标题与标签建议") +
        "e2809d" +
        hex("，包含推荐标题和标签列表，不要修改原文。"),
    );
  });

  test("the summary heading stands between full-width quotation marks", () => {
    expect(noteActionPrompts.summary).toContain("返回以\u201c## 笔记摘要\u201d开头的简洁 Markdown");
  });

  test.each(Object.entries({ ...noteActionPrompts, ...selectionActionPrompts }))(
    "%s uses full-width punctuation only, and no line break",
    (_id, template) => {
      const punctuation = [...template].filter((ch) => !/[\p{Script=Han}A-Za-z0-9 #]/u.test(ch));
      expect(new Set(punctuation)).toSatisfy((used: Set<string>) =>
        [...used].every((ch) => "\uff0c\u3002\u3001\uff1a\u2013\u201c\u201d".includes(ch)),
      );
      expect(template).not.toMatch(/\s$|\n/);
    },
  );

  test("the eight actions in order", () => {
    expect(quickActions.map((action) => action.id)).toEqual([
      "improve",
      "title",
      "summary",
      "rewrite-selection",
      "explain-selection",
      "translate-selection",
      "continue-selection",
      "attachments",
    ]);
  });
});

describe("running an action", () => {
  test("a note action sends the body after the instruction, with the four payload members in order", async () => {
    const bridge = answering("  ## 笔记摘要\n要点  ");
    const onUsageChange = vi.fn();
    await expect(runNoteAction("summary", note, settings, onUsageChange)).resolves.toBe("## 笔记摘要\n要点");
    const [call] = bridge.calls("stream_ai_response");
    const sent = call!.request as { provider: string; baseUrl: string; payload: Record<string, unknown> };
    expect(sent.provider).toBe("custom");
    expect(sent.baseUrl).toBe("http://127.0.0.1:4010/v1");
    expect(Object.keys(sent.payload)).toEqual(["model", "input", "max_output_tokens", "store"]);
    expect(sent.payload).toEqual({
      model: "standin-model",
      input: `${noteActionPrompts.summary}\n\n正文\n`,
      max_output_tokens: 2048,
      store: false,
    });
    expect(onUsageChange).not.toHaveBeenCalled();
  });

  test("a selection action sends the selection with its blanks, and a cloud action refreshes the usage", async () => {
    const bridge = answering("translated");
    const onUsageChange = vi.fn();
    await runSelectionAction("translate-selection", "  词  ", { ...settings, aiProvider: "larkpen" }, onUsageChange);
    const payload = (bridge.calls("stream_ai_response")[0]!.request as { payload: Record<string, unknown> }).payload;
    expect(payload.input).toBe(`${selectionActionPrompts["translate-selection"]}\n\n  词  `);
    expect(payload.workspaceMode).toBe("desktop-local");
    expect(onUsageChange).toHaveBeenCalledTimes(1);
  });
});

describe("appendToBody", () => {
  test.each([
    ["a body ending in three line feeds", "正文\n\n\n", "  ## 标题与标签建议\n- a \n", "正文\n\n## 标题与标签建议\n- a\n"],
    ["a body without a line break", "正文", "结果", "正文\n\n结果\n"],
    ["an empty body", "", "结果", "\n\n结果\n"],
    ["trailing blanks and tabs", "a \t\n \n", "\n b\n", "a\n\nb\n"],
  ])("%s", (_what, body, text, expected) => {
    expect(appendToBody(body, text)).toBe(expected);
  });
});

describe("the workspace's edit callbacks", () => {
  test("append and replace go through the content edit, on the body open at the moment of the call", () => {
    let body = "第一版";
    const editContent = vi.fn((content: string) => {
      body = content;
    });
    const { onAppend, onReplace } = noteEditCallbacks(() => body, editContent);
    body = "已切换的笔记\n";
    onAppend(" 摘要 ");
    expect(editContent).toHaveBeenLastCalledWith("已切换的笔记\n\n摘要\n");
    onReplace("全新正文");
    expect(editContent).toHaveBeenLastCalledWith("全新正文");
  });

  test("the selection comes from the editor of the moment, and is empty without one", () => {
    const editor = { current: null as null | { getSelection: () => string; replaceSelection: (text: string) => void } };
    const { getSelection, onReplaceSelection } = selectionCallbacks(editor);
    expect(getSelection()).toBe("");
    onReplaceSelection("ignored");
    const replaceSelection = vi.fn();
    editor.current = { getSelection: () => "选中", replaceSelection };
    expect(getSelection()).toBe("选中");
    onReplaceSelection("译文");
    expect(replaceSelection).toHaveBeenCalledWith("译文");
  });
});
