import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { deferred, installBridge } from "../test/mockBridge";
import { defaultSettings } from "../settings/schema";
import type { NoteDocument } from "../model/note";
import { QuickActionsPanel, type QuickActionsPanelProps } from "./QuickActionsPanel";

const note = (path: string, content = "正文"): NoteDocument => ({
  path,
  title: path,
  kind: "note",
  updatedAt: 0,
  tags: [],
  content,
});

const settings = { ...defaultSettings, aiProvider: "custom" as const, aiBaseUrl: "http://127.0.0.1:4010/v1" };

const completed = (text: string) => ({
  type: "completed",
  response: { output: [{ type: "message", content: [{ type: "output_text", text }] }] },
});

/** A back end whose streamed answers the test releases one by one, in call order. */
function heldBackend() {
  const pending: { channel: unknown; answer: ReturnType<typeof deferred<null>> }[] = [];
  const bridge = installBridge({
    stream_ai_response: (args) => {
      const answer = deferred<null>();
      pending.push({ channel: args.onEvent, answer });
      bridge.send(args.onEvent, { type: "started" });
      return answer.promise;
    },
  });
  const release = async (index: number, message: unknown) => {
    const call = pending[index]!;
    await act(async () => {
      bridge.send(call.channel, message);
      call.answer.resolve(null);
    });
  };
  return { bridge, pending, release };
}

function renderPanel(overrides: Partial<QuickActionsPanelProps> = {}) {
  const props: QuickActionsPanelProps = {
    note: note("a.md"),
    vaultKey: "/vault",
    settings,
    onOpenAttachments: vi.fn(),
    onReplace: vi.fn(),
    onAppend: vi.fn(),
    getSelection: vi.fn(() => ""),
    onReplaceSelection: vi.fn(),
    onUsageChange: vi.fn(),
    ...overrides,
  };
  const view = render(<QuickActionsPanel {...props} />);
  return { props, view, rerender: (next: Partial<QuickActionsPanelProps>) => view.rerender(<QuickActionsPanel {...props} {...next} />) };
}

const pick = (label: string) => fireEvent.click(screen.getByRole("button", { name: label }));
const runButton = () => screen.getByRole("button", { name: /^(运行|正在运行…|打开附件)$/ });

test("the picker lists the eight actions with improve selected, and shows its label and hint", () => {
  installBridge();
  renderPanel();
  const pickers = document.querySelectorAll(".quick-action-picker");
  expect([...pickers].map((button) => button.textContent)).toEqual([
    "改进当前笔记",
    "建议标题和标签",
    "总结当前笔记",
    "改写选区",
    "解释选区",
    "翻译选区",
    "续写选区",
    "整理附件",
  ]);
  expect(pickers[0]).toHaveClass("active");
  expect(screen.getByText("润色表达、梳理结构并保留原意")).toBeInTheDocument();
  expect(runButton()).toHaveTextContent("运行");
});

test("improve runs on the body, shows the result whole once complete, and replaces the body", async () => {
  const { bridge, release } = heldBackend();
  const { props } = renderPanel({ note: note("a.md", "旧正文") });
  fireEvent.click(runButton());
  expect(runButton()).toHaveTextContent("正在运行…");
  expect(runButton()).toBeDisabled();
  await waitFor(() => expect(bridge.calls("stream_ai_response")).toHaveLength(1));
  expect(bridge.calls("stream_ai_response")[0]!.request).toMatchObject({ payload: { input: expect.stringMatching(/\n\n旧正文$/) } });
  await release(0, completed("新正文"));
  expect(screen.getByText("新正文", { selector: "pre.quick-action-result" })).toBeInTheDocument();
  pick("替换正文");
  expect(props.onReplace).toHaveBeenCalledWith("新正文");
  expect(screen.queryByText("新正文")).toBeNull();
  expect(screen.queryByRole("button", { name: "替换正文" })).toBeNull();
  expect(runButton()).toHaveTextContent("运行");
});

test.each([
  ["建议标题和标签", "追加到笔记", "onAppend"],
  ["总结当前笔记", "追加到笔记", "onAppend"],
] as const)("%s offers %s", async (action, apply, callback) => {
  const { release } = heldBackend();
  const { props } = renderPanel();
  pick(action);
  fireEvent.click(runButton());
  await release(0, completed("## 结果"));
  pick(apply);
  expect(props[callback]).toHaveBeenCalledWith("## 结果");
});

test("a selection action runs on the selection with its blanks and replaces the selection", async () => {
  const { bridge, release } = heldBackend();
  const { props } = renderPanel({ getSelection: () => " word " });
  pick("翻译选区");
  fireEvent.click(runButton());
  await waitFor(() => expect(bridge.calls("stream_ai_response")).toHaveLength(1));
  expect(bridge.calls("stream_ai_response")[0]!.request).toMatchObject({ payload: { input: expect.stringMatching(/\n\n word $/) } });
  await release(0, completed("词"));
  pick("替换选区");
  expect(props.onReplaceSelection).toHaveBeenCalledWith("词");
});

test("a blank selection fails without a request", async () => {
  const { bridge } = heldBackend();
  renderPanel({ getSelection: () => "   " });
  pick("续写选区");
  fireEvent.click(runButton());
  expect(await screen.findByRole("alert")).toHaveTextContent("Error: 请先在编辑器中选择要处理的文本");
  expect(bridge.calls("stream_ai_response")).toHaveLength(0);
});

test("a back-end failure shows its text exactly; discard and choosing another action clear the panel", async () => {
  const quota = '{"code":"quota_exceeded","message":"今日 AI 额度已用完","usage":null}';
  const bridge = installBridge({
    stream_ai_response: () => {
      throw quota;
    },
  });
  const onUsageChange = vi.fn();
  renderPanel({ settings: { ...settings, aiProvider: "larkpen" }, onUsageChange });
  fireEvent.click(runButton());
  expect(await screen.findByRole("alert")).toHaveTextContent(quota);
  expect(screen.getByRole("alert")).toHaveClass("quick-action-error");
  expect(onUsageChange).toHaveBeenCalledTimes(1);
  pick("总结当前笔记");
  expect(screen.queryByRole("alert")).toBeNull();

  bridge.handlers.stream_ai_response = (args) => {
    bridge.send(args.onEvent, completed("摘要"));
    return null;
  };
  fireEvent.click(runButton());
  await screen.findByText("摘要");
  pick("丢弃");
  expect(screen.queryByText("摘要")).toBeNull();
  fireEvent.click(runButton());
  await screen.findByText("摘要");
  pick("改写选区");
  expect(screen.queryByText("摘要")).toBeNull();
  expect(screen.queryByRole("button", { name: "追加到笔记" })).toBeNull();
});

test("the attachments action only opens the attachments tab", () => {
  const bridge = installBridge();
  const { props } = renderPanel();
  pick("整理附件");
  expect(runButton()).toHaveTextContent("打开附件");
  fireEvent.click(runButton());
  expect(props.onOpenAttachments).toHaveBeenCalledTimes(1);
  expect(bridge.invoke).not.toHaveBeenCalled();
  expect(runButton()).toHaveTextContent("打开附件");
  expect(runButton()).toBeEnabled();
});

describe("an outcome that arrives late", () => {
  test("is dropped while another action is selected", async () => {
    const { release } = heldBackend();
    renderPanel();
    fireEvent.click(runButton());
    pick("总结当前笔记");
    expect(runButton()).toHaveTextContent("运行");
    await release(0, completed("改进结果"));
    expect(screen.queryByText("改进结果")).toBeNull();
    expect(screen.queryByRole("button", { name: "追加到笔记" })).toBeNull();
    expect(screen.queryByRole("button", { name: "替换正文" })).toBeNull();
  });

  test("shows under its own action when that action is selected again", async () => {
    const { release } = heldBackend();
    renderPanel();
    fireEvent.click(runButton());
    pick("总结当前笔记");
    pick("改进当前笔记");
    await release(0, completed("改进结果"));
    expect(screen.getByText("改进结果")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "替换正文" })).toBeEnabled();
  });

  test("of an older run gives way to the newer run of the same action", async () => {
    const { release } = heldBackend();
    renderPanel();
    fireEvent.click(runButton());
    pick("总结当前笔记");
    pick("改进当前笔记");
    fireEvent.click(runButton());
    await release(0, completed("旧结果"));
    expect(screen.queryByText("旧结果")).toBeNull();
    expect(runButton()).toHaveTextContent("正在运行…");
    await release(1, completed("新结果"));
    expect(screen.getByText("新结果")).toBeInTheDocument();
  });

  test("is dropped when the panel is gone, while the request and its usage refresh still run", async () => {
    const { release } = heldBackend();
    const onUsageChange = vi.fn();
    const { view } = renderPanel({ settings: { ...settings, aiProvider: "larkpen" }, onUsageChange });
    fireEvent.click(runButton());
    view.unmount();
    await release(0, completed("结果"));
    expect(onUsageChange).toHaveBeenCalledTimes(1);
  });
});

describe("after switching to another note", () => {
  test("替换正文 is disabled with a hint, since it would replace that note's body", async () => {
    const { release } = heldBackend();
    const { props, rerender } = renderPanel();
    fireEvent.click(runButton());
    await release(0, completed("改进结果"));
    rerender({ note: note("b.md") });
    const replace = screen.getByRole("button", { name: "替换正文" });
    expect(replace).toBeDisabled();
    expect(replace).toHaveAccessibleDescription("已切换到其他笔记，不能替换正文");
    fireEvent.click(replace);
    expect(props.onReplace).not.toHaveBeenCalled();

    rerender({ note: note("a.md"), vaultKey: "/other-vault" });
    expect(screen.getByRole("button", { name: "替换正文" })).toBeDisabled();
    rerender({ note: note("a.md") });
    expect(screen.getByRole("button", { name: "替换正文" })).toBeEnabled();
  });

  test("替换正文 after more typing in the note is refused with the reason; undoing the typing allows it", async () => {
    const { release } = heldBackend();
    const { props, rerender } = renderPanel();
    fireEvent.click(runButton());
    await release(0, completed("改进结果"));
    rerender({ note: note("a.md", "正文和后来打的字") });
    const replace = screen.getByRole("button", { name: "替换正文" });
    expect(replace).toBeDisabled();
    expect(replace).toHaveAccessibleDescription("运行后正文已有改动，替换会丢失这些改动，请重新运行");
    fireEvent.click(replace);
    expect(props.onReplace).not.toHaveBeenCalled();
    rerender({ note: note("a.md", "正文") });
    fireEvent.click(screen.getByRole("button", { name: "替换正文" }));
    expect(props.onReplace).toHaveBeenCalledWith("改进结果");
  });

  test("追加到笔记 and 替换选区 act on what is open when pressed", async () => {
    const { release } = heldBackend();
    const { props, rerender } = renderPanel({ getSelection: () => "sel" });
    pick("总结当前笔记");
    fireEvent.click(runButton());
    await release(0, completed("摘要"));
    rerender({ note: note("b.md") });
    pick("追加到笔记");
    expect(props.onAppend).toHaveBeenCalledWith("摘要");

    pick("解释选区");
    fireEvent.click(runButton());
    await release(1, completed("说明"));
    rerender({ note: note("c.md") });
    pick("替换选区");
    expect(props.onReplaceSelection).toHaveBeenCalledWith("说明");
  });
});
