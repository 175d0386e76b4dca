import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { deferred, installBridge, type MockBridge } from "../test/mockBridge";
import { defaultSettings } from "../settings/schema";
import type { NoteDocument } from "../model/note";
import type { ApprovedWrite } from "../vault-session";
import { DesktopAgentPanel, type DesktopAgentPanelProps } from "./DesktopAgentPanel";
import type { AgentRuntimeModule } from "./runtimeLoader";

// The real runtime runs unless a test puts a stand-in here.
const runtimeStandIn = vi.hoisted(() => ({ current: null as Partial<AgentRuntimeModule> | null }));
vi.mock("./runtimeLoader", async (importOriginal) => {
  const real = await importOriginal<typeof import("./runtimeLoader")>();
  return { loadAgentRuntime: () => (runtimeStandIn.current ? Promise.resolve(runtimeStandIn.current) : real.loadAgentRuntime()) };
});
afterEach(() => {
  runtimeStandIn.current = null;
});
// The runtime chunk is large; load it once up front so no test waits on it.
beforeAll(async () => {
  await import("./runtime/agentCoreRuntime");
});

const KEY = "larkpen-agent-sessions:/vault";
const note: NoteDocument = { path: "Larkpen Notes/a.md", title: "a", kind: "note", updatedAt: 0, tags: [], content: "正文" };
const settings = { ...defaultSettings, aiProvider: "custom" as const, aiBaseUrl: "http://127.0.0.1:4010/v1", aiModel: "standin-model" };

type Payload = { input: unknown };
/** One model call: the test answers it with messages, then lets the command end (or fail). */
interface HeldCall {
  payload: Payload;
  send(message: unknown): void;
  answer: ReturnType<typeof deferred<null>>;
}

const say = (text: string) => ({
  type: "completed",
  response: { output: [{ type: "message", status: "completed", content: [{ type: "output_text", text }] }] },
});
const writeCall = (args: object) => ({
  type: "completed",
  response: { output: [{ type: "function_call", call_id: "call_w", name: "write_note", arguments: JSON.stringify(args) }] },
});

function backend(files: Record<string, string> = { "Larkpen Notes/a.md": "正文" }) {
  const held: HeldCall[] = [];
  const bridge: MockBridge = installBridge({
    stream_ai_response: (args) => {
      const answer = deferred<null>();
      held.push({
        payload: (args.request as { payload: Payload }).payload,
        send: (message) => bridge.send(args.onEvent, message),
        answer,
      });
      bridge.send(args.onEvent, { type: "started" });
      return answer.promise;
    },
    cancel_ai_response: () => null,
    list_entries: () => Object.keys(files).map((path) => ({ path, name: path, isDirectory: false, updatedAt: 0 })),
    read_note: (args) => files[args.path as string] ?? Promise.reject("笔记不存在"),
    search_notes: (args) => [{ path: "Larkpen Notes/a.md", title: "a", excerpt: String(args.query), lineNumber: 1 }],
  });
  /** Waits for model call n, then answers it whole. */
  const reply = async (index: number, ...messages: unknown[]) => {
    await waitFor(() => expect(held.length).toBeGreaterThan(index));
    await act(async () => {
      for (const message of messages) held[index]!.send(message);
      held[index]!.answer.resolve(null);
    });
  };
  return { bridge, held, files, reply };
}

function renderPanel(overrides: Partial<DesktopAgentPanelProps> = {}) {
  const props: DesktopAgentPanelProps = {
    note,
    native: true,
    settings,
    vaultKey: "/vault",
    onAppend: vi.fn(),
    onReplace: vi.fn(),
    onUsageChange: vi.fn(),
    onWrite: vi.fn(async (write: ApprovedWrite) => write.path),
    ...overrides,
  };
  const view = render(<DesktopAgentPanel {...props} />);
  return { props, view, rerender: (next: Partial<DesktopAgentPanelProps>) => view.rerender(<DesktopAgentPanel {...props} {...next} />) };
}

const promptBox = () => screen.getByRole("textbox", { name: "AI 消息" });
function ask(text: string) {
  fireEvent.change(promptBox(), { target: { value: text } });
  fireEvent.keyDown(promptBox(), { key: "Enter" });
}
const log = () => screen.getByRole("log", { name: "AI 对话内容" });
const stored = () => JSON.parse(localStorage.getItem(KEY) ?? "null") as { title: string; messages: { text: string }[] }[];

describe("sessions", () => {
  test("first use shows one new session and stores it at once under the vault's key", () => {
    installBridge();
    renderPanel();
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    expect(screen.getByRole("listitem")).toHaveTextContent("新对话");
    expect(stored()).toMatchObject([{ title: "新对话", messages: [] }]);
    expect(within(log()).getByText("询问当前笔记，或让 Agent 在 Vault 中读取、搜索和整理信息。")).toBeInTheDocument();
  });

  test("a stored list that cannot be read is replaced at once; one of 60 is cut to 50", () => {
    installBridge();
    localStorage.setItem(KEY, "{broken");
    const { view } = renderPanel();
    expect(stored()).toMatchObject([{ title: "新对话" }]);
    view.unmount();

    const many = Array.from({ length: 60 }, (_, i) => ({ id: `s${i}`, title: `会话 ${i}`, updatedAt: 0, messages: [] }));
    localStorage.setItem(KEY, JSON.stringify(many));
    renderPanel();
    expect(screen.getAllByRole("listitem")).toHaveLength(50);
    expect(stored()).toHaveLength(50);
  });

  test("new, select, rename with its check, and delete", async () => {
    installBridge();
    localStorage.setItem(KEY, JSON.stringify([{ id: "a", title: "甲", updatedAt: 0, messages: [{ id: "m", role: "user", text: "旧问题" }] }]));
    renderPanel();
    fireEvent.click(screen.getByRole("button", { name: "新对话" }));
    expect(screen.getAllByRole("listitem")[0]).toHaveClass("active");
    expect(screen.getAllByRole("listitem")[0]).toHaveTextContent("新对话");
    fireEvent.click(screen.getByRole("button", { name: /甲/ }));
    expect(within(log()).getByText("旧问题")).toBeInTheDocument();

    fireEvent.click(screen.getAllByRole("button", { name: "重命名对话" })[1]!);
    const field = screen.getByLabelText("会话名称");
    expect(field).toHaveValue("甲");
    fireEvent.change(field, { target: { value: "x".repeat(81) } });
    expect(screen.getByRole("alert")).toHaveTextContent("会话名称不能超过 80 个字符");
    expect(screen.getByRole("button", { name: "重命名" })).toBeDisabled();
    fireEvent.change(field, { target: { value: "  乙  " } });
    fireEvent.click(screen.getByRole("button", { name: "重命名" }));
    await waitFor(() => expect(stored()[1]!.title).toBe("乙"));

    fireEvent.click(screen.getAllByRole("button", { name: "删除对话" })[1]!);
    expect(screen.getByRole("alertdialog")).toHaveTextContent("该会话的历史记录将无法恢复。");
    fireEvent.click(screen.getByRole("button", { name: "删除会话" }));
    await waitFor(() => expect(screen.getAllByRole("listitem")).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "删除对话" }));
    fireEvent.click(screen.getByRole("button", { name: "删除会话" }));
    await waitFor(() => expect(stored()).toHaveLength(1));
    expect(screen.getAllByRole("listitem")[0]).toHaveClass("active");
    expect(stored()[0]!.title).toBe("新对话");
  });

  test("another vault key loads that vault's list", () => {
    installBridge();
    localStorage.setItem("larkpen-agent-sessions:/other", JSON.stringify([{ id: "o", title: "别的库", updatedAt: 0, messages: [] }]));
    const { rerender } = renderPanel();
    rerender({ vaultKey: "/other" });
    expect(screen.getByText("别的库")).toBeInTheDocument();
    expect(stored()).toMatchObject([{ title: "新对话" }]);
  });

  test("a refused write keeps the list in memory and says so", async () => {
    const { reply } = backend();
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    renderPanel();
    expect(screen.getByRole("status")).toHaveTextContent("本地存储已满或不可用，AI 会话暂未保存。");
    ask("你好");
    expect(within(log()).getByText("你好")).toBeInTheDocument();
    setItem.mockRestore();
    await reply(0, say("在"));
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    expect(stored()[0]!.messages.map((m) => m.text)).toEqual(["你好", "在"]);
  });
});

describe("a request", () => {
  test("sends the note path and the new prompt, streams live text with Thinking, and records the answer", async () => {
    const { held, reply } = backend();
    renderPanel();
    ask("总结一下这篇笔记的要点和待办事项吧谢谢你");
    expect(promptBox()).toHaveValue("");
    expect(screen.getAllByRole("listitem")[0]).toHaveTextContent("总结一下这篇笔记的要点和待办事项吧谢谢你");
    await waitFor(() => expect(held).toHaveLength(1));
    expect(held[0]!.payload.input).toEqual([
      { type: "message", role: "user", content: "当前笔记路径：Larkpen Notes/a.md\n\n用户的新请求：总结一下这篇笔记的要点和待办事项吧谢谢你" },
    ]);
    expect(within(log()).getByText("正在思考…")).toBeInTheDocument();
    await act(async () => {
      held[0]!.send({ type: "thinking", text: "想一想" });
      held[0]!.send({ type: "delta", text: "要点" });
    });
    expect(within(log()).getByText("Thinking").closest("details")).not.toHaveAttribute("open");
    expect(within(log()).getByText("要点")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "停止生成" })).toBeInTheDocument();
    await reply(0, say("要点：一、二"));
    expect(within(log()).getByText("要点：一、二")).toBeInTheDocument();
    expect(screen.queryByText("Thinking")).toBeNull();
    expect(screen.getByRole("button", { name: "发送" })).toBeDisabled();
    expect(stored()[0]!.messages.map((m) => m.text)).toEqual(["总结一下这篇笔记的要点和待办事项吧谢谢你", "要点：一、二"]);
  });

  test("a second request carries the earlier conversation", async () => {
    const { held, reply } = backend();
    renderPanel();
    ask("一");
    await reply(0, say("二"));
    ask("三");
    await waitFor(() => expect(held).toHaveLength(2));
    expect(held[1]!.payload.input).toEqual([
      { type: "message", role: "user", content: "当前笔记路径：Larkpen Notes/a.md\n\n此前对话：\n用户：一\n\n助手：二\n\n用户的新请求：三" },
    ]);
  });

  test("Shift+Enter makes a line and nothing is sent without a vault", () => {
    const bridge = installBridge();
    renderPanel({ native: false, vaultKey: undefined });
    expect(promptBox()).toHaveAttribute("placeholder", "请先连接 Vault");
    expect(screen.getByText("连接 Vault 后即可开始使用 AI 助手。")).toBeInTheDocument();
    fireEvent.change(promptBox(), { target: { value: "hi" } });
    fireEvent.keyDown(promptBox(), { key: "Enter", shiftKey: true });
    fireEvent.keyDown(promptBox(), { key: "Enter" });
    expect(screen.getByRole("button", { name: "发送" })).toBeDisabled();
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(localStorage.getItem("larkpen-agent-sessions:local")).not.toBeNull();
  });

  test("stop empties the live block at once, records nothing, and sends one cancel", async () => {
    const { bridge, held } = backend();
    renderPanel();
    ask("写一首诗");
    await waitFor(() => expect(held).toHaveLength(1));
    await act(async () => held[0]!.send({ type: "delta", text: "床前" }));
    fireEvent.click(screen.getByRole("button", { name: "停止生成" }));
    expect(within(log()).queryByText("床前")).toBeNull();
    expect(bridge.calls("cancel_ai_response")).toHaveLength(1);
    await act(async () => held[0]!.answer.reject("AI 请求已停止"));
    expect(stored()[0]!.messages.map((m) => m.text)).toEqual(["写一首诗"]);
    expect(bridge.calls("cancel_ai_response")).toHaveLength(1);
  });

  test("a cloud request refused for quota adds the failure and puts the prompt back", async () => {
    const quota = '{"code":"quota_exceeded","message":"今日 AI 额度已用完","usage":null}';
    const { held } = backend();
    const onUsageChange = vi.fn();
    renderPanel({ settings: { ...settings, aiProvider: "larkpen" }, onUsageChange });
    ask("帮我整理");
    await waitFor(() => expect(held).toHaveLength(1));
    await act(async () => held[0]!.answer.reject(quota));
    expect(within(log()).getByText(`请求失败：${quota}`)).toBeInTheDocument();
    expect(promptBox()).toHaveValue("帮我整理");
    expect(onUsageChange).toHaveBeenCalledTimes(1);
  });

  test("the answer goes to the session it was asked from", async () => {
    const { reply } = backend();
    localStorage.setItem(KEY, JSON.stringify([{ id: "b", title: "乙", updatedAt: 0, messages: [] }]));
    renderPanel();
    ask("问题");
    fireEvent.click(screen.getByRole("button", { name: "新对话" }));
    expect(within(log()).getByText("正在思考…")).toBeInTheDocument();
    await reply(0, say("回答"));
    expect(within(log()).queryByText("回答")).toBeNull();
    expect(stored()[1]!.messages.map((m) => m.text)).toEqual(["问题", "回答"]);
  });
});

describe("writes", () => {
  test("the approval dialog shows the proposal; the edited text is written", async () => {
    const { reply, held } = backend();
    const { props } = renderPanel();
    ask("新建笔记");
    await reply(0, writeCall({ path: "Larkpen Notes/新.md", content: "草稿", mode: "create" }));
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("确认执行 AI 写入？");
    expect(dialog).toHaveTextContent("AI 请求创建笔记“Larkpen Notes/新.md”。你可以先修改内容，确认后才会写入 Vault。");
    const field = within(dialog).getByLabelText("写入内容（可编辑）");
    expect(field.tagName).toBe("TEXTAREA");
    expect(field).toHaveAttribute("rows", "12");
    fireEvent.change(field, { target: { value: "改过的内容\n" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "确认写入" }));
    await reply(1, say("已创建"));
    expect(props.onWrite).toHaveBeenCalledWith({ path: "Larkpen Notes/新.md", mode: "create", content: "改过的内容\n" });
    expect(within(log()).getByText("已创建")).toBeInTheDocument();
    expect(JSON.stringify(held[1]!.payload.input)).toContain("改过的内容");
  });

  test("a cancelled approval writes nothing", async () => {
    const { reply } = backend();
    const { props } = renderPanel();
    ask("覆盖笔记");
    await reply(0, writeCall({ path: "Larkpen Notes/a.md", content: "新", mode: "replace" }));
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("AI 请求覆盖笔记“Larkpen Notes/a.md”。");
    fireEvent.click(within(dialog).getByRole("button", { name: "取消" }));
    await reply(1, say("好的，没有写入"));
    expect(props.onWrite).not.toHaveBeenCalled();
  });

  test("closing the panel stops its request and answers its approval with not approved", async () => {
    installBridge();
    const answered = deferred<unknown>();
    let request: { signal?: AbortSignal; isStale?: () => boolean } = {};
    runtimeStandIn.current = {
      runDesktopAgent: async (config, _input, approve, isStale) => {
        request = { signal: config.signal, isStale };
        answered.resolve(await approve({ tool: "write_note", path: "n.md", mode: "create", content: "草稿" }));
        return "unused";
      },
    };
    const { view } = renderPanel();
    ask("新建笔记");
    await screen.findByRole("dialog");
    view.unmount();
    await expect(answered.promise).resolves.toEqual({ approved: false });
    expect(request.signal!.aborted).toBe(true);
    expect(request.isStale!()).toBe(true);
  });

  test("a write the real runtime proposes is not done once the panel has closed", async () => {
    const { bridge, reply } = backend();
    const { view, props } = renderPanel();
    ask("新建笔记");
    await reply(0, writeCall({ path: "Larkpen Notes/新.md", content: "草稿", mode: "create" }));
    await screen.findByRole("dialog");
    view.unmount();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(props.onWrite).not.toHaveBeenCalled();
    expect(bridge.calls("stream_ai_response")).toHaveLength(1);
  });

  test("closing the panel while a model call streams cancels it once", async () => {
    const { bridge, held } = backend();
    const { view } = renderPanel();
    ask("长回答");
    await waitFor(() => expect(held).toHaveLength(1));
    view.unmount();
    expect(bridge.calls("cancel_ai_response")).toHaveLength(1);
  });
});

describe("answer actions", () => {
  const long = "答".repeat(1500);
  beforeEach(() => {
    installBridge();
    localStorage.setItem(
      KEY,
      JSON.stringify([{ id: "a", title: "甲", updatedAt: 0, messages: [{ id: "m1", role: "assistant", text: long }] }]),
    );
  });

  test("copy, append, and replace after a confirmation that shows the first 1000 characters", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { props } = renderPanel();
    fireEvent.click(screen.getByRole("button", { name: "复制回答" }));
    expect(writeText).toHaveBeenCalledWith(long);
    fireEvent.click(screen.getByRole("button", { name: "追加到当前笔记" }));
    expect(props.onAppend).toHaveBeenCalledWith(long);
    fireEvent.click(screen.getByRole("button", { name: "替换当前笔记正文" }));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.querySelector("pre")!.textContent).toBe(`${"答".repeat(1000)}\n…`);
    fireEvent.click(within(dialog).getByRole("button", { name: "替换正文" }));
    await waitFor(() => expect(props.onReplace).toHaveBeenCalledWith(long));
  });
});

describe("the tools drawer", () => {
  const openDrawer = () => fireEvent.click(screen.getByRole("button", { name: "Agent 工具与运行记录" }));

  test("reading the open note writes its pending edit first", async () => {
    const { files } = backend();
    const onFlush = vi.fn(async (path: string) => {
      files[path] = "正文和刚打的字";
    });
    renderPanel({ onFlush });
    openDrawer();
    fireEvent.click(screen.getByRole("button", { name: "读取当前笔记" }));
    await screen.findByText(/"content": "正文和刚打的字"/);
    expect(onFlush).toHaveBeenCalledWith("Larkpen Notes/a.md");
  });

  test("runs the tools and lists them newest first", async () => {
    backend();
    renderPanel();
    openDrawer();
    expect(screen.getByText("执行工具后，调用参数和结果会显示在这里。")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "读取当前笔记" }));
    await screen.findByText(/"content": "正文"/);
    fireEvent.click(screen.getByRole("button", { name: "Runtime 自检" }));
    await screen.findByText(/Agent Core runtime ready\./);
    const search = screen.getByRole("searchbox", { name: "测试 Vault 搜索工具" });
    expect(screen.getByRole("button", { name: "执行" })).toBeDisabled();
    fireEvent.change(search, { target: { value: " 关键词 " } });
    fireEvent.click(screen.getByRole("button", { name: "执行" }));
    expect(search).toHaveValue("");
    await screen.findByText(/"excerpt": "关键词"/);
    fireEvent.click(screen.getByRole("button", { name: "列出笔记文件" }));
    await waitFor(() => expect(screen.getAllByText("完成")).toHaveLength(4));
    const entries = [...document.querySelectorAll(".agent-diagnostics details")];
    expect(entries.map((entry) => entry.querySelector("summary")!.textContent)).toEqual([
      "list_files(Larkpen Notes) 完成",
      "search_notes(关键词) 完成",
      "agent-core runtime check 完成",
      "read_note(Larkpen Notes/a.md) 完成",
    ]);
    expect(entries.map((entry) => (entry as HTMLDetailsElement).open)).toEqual([true, false, false, false]);
  });

  test("a failed tool shows its error text; without a vault only the self-test is enabled", async () => {
    installBridge({
      read_note: () => {
        throw "尚未选择 Vault";
      },
    });
    const { rerender } = renderPanel();
    openDrawer();
    fireEvent.click(screen.getByRole("button", { name: "读取当前笔记" }));
    expect(await screen.findByText("尚未选择 Vault")).toBeInTheDocument();
    expect(screen.getByText("失败")).toBeInTheDocument();
    rerender({ native: false });
    expect(screen.getByRole("button", { name: "读取当前笔记" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "列出笔记文件" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Runtime 自检" })).toBeEnabled();
  });
});
