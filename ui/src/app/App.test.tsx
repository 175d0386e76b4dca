import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { undo } from "@codemirror/commands";
import { SettingsStore } from "../settings/settingsStore";
import { rightPanels } from "./rightPanels";
import { installBridge, deferred, type MockBridge } from "../test/mockBridge";
import { App } from "./App";

const account = {
  user: { id: "u1", email: "ann@example.com", displayName: "Ann", createdAt: "" },
  usage: { quota: 100, usedToday: 3, remaining: 97, reset: "" },
};

let bridge: MockBridge;
beforeEach(() => {
  localStorage.setItem("larkpen-settings", JSON.stringify({ language: "zh-CN" }));
  bridge = installBridge({
    restore_skyfolio_session: () => account,
    restore_vault: () => null,
    logout_skyfolio: () => null,
    read_note_snapshot: () => Promise.reject("尚未选择 Vault"),
  });
});

async function renderShell() {
  const result = render(<App />);
  await act(async () => {});
  return result;
}

describe("boot", () => {
  test("no stored session: waiting screen, then the sign-in screen", async () => {
    const restore = deferred<null>();
    bridge.handlers.restore_skyfolio_session = () => restore.promise;
    render(<App />);
    expect(screen.getByRole("status")).toHaveTextContent("正在恢复登录状态…");
    await act(async () => restore.resolve(null));
    expect(document.querySelector(".desktop-auth-shell")).not.toBeNull();
    expect(bridge.calls("restore_vault")).toHaveLength(0);
  });

  test("the sign-in screen speaks the stored language", async () => {
    localStorage.setItem("larkpen-settings", JSON.stringify({ language: "es" }));
    bridge.handlers.restore_skyfolio_session = () => null;
    await renderShell();
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Bienvenido de nuevo");
  });

  test("a stored session goes to the workspace with the sample notes", async () => {
    await renderShell();
    expect(document.querySelector(".app-shell")).not.toBeNull();
    expect(screen.getByLabelText("笔记标题")).toHaveValue("2026-08-27");
    expect(document.querySelector(".save-state")).toHaveTextContent("已保存到本地");
    expect(bridge.calls("restore_vault")).toHaveLength(1);
    expect(document.querySelector(".statusbar")).toHaveTextContent("Markdown · 51");
    // No vault came back: the sample note is the one on show, and the status bar names it.
    expect(document.querySelector(".statusbar-path")!.textContent).toBe("Larkpen Notes/Daily/2026-08-27.md");
  });

  test("a failed restore shows the error; retry goes through the waiting screen", async () => {
    bridge.handlers.restore_skyfolio_session = () => Promise.reject("无法连接 Larkpen Cloud");
    await renderShell();
    expect(screen.getByRole("alert")).toHaveTextContent("暂时无法连接账号服务");
    expect(screen.getByRole("alert")).toHaveTextContent("无法连接 Larkpen Cloud");
    const retry = deferred<typeof account>();
    bridge.handlers.restore_skyfolio_session = () => retry.promise;
    fireEvent.click(screen.getByRole("button", { name: "重试" }));
    expect(screen.getByRole("status")).toHaveTextContent("正在恢复登录状态…");
    await act(async () => retry.resolve(account));
    expect(document.querySelector(".app-shell")).not.toBeNull();
  });

  test("clearing the local sign-in leads to the sign-in screen, or keeps the error with the new text", async () => {
    bridge.handlers.restore_skyfolio_session = () => Promise.reject("offline");
    await renderShell();
    bridge.handlers.logout_skyfolio = () => Promise.reject("无法删除登录状态: busy");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "清除本地登录" })));
    expect(screen.getByRole("alert")).toHaveTextContent("无法删除登录状态: busy");
    bridge.handlers.logout_skyfolio = () => null;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "清除本地登录" })));
    expect(document.querySelector(".desktop-auth-shell")).not.toBeNull();
  });

  test("an answer after the shell has gone changes nothing", async () => {
    const restore = deferred<typeof account>();
    bridge.handlers.restore_skyfolio_session = () => restore.promise;
    const { unmount } = render(<App />);
    unmount();
    await act(async () => restore.resolve(account));
    expect(bridge.calls("restore_vault")).toHaveLength(0);
  });

  test("a remembered vault loads after the sample notes have shown", async () => {
    const notes = deferred<unknown>();
    const remembered = deferred<unknown>();
    bridge.handlers.restore_vault = () => remembered.promise;
    bridge.handlers.list_notes = () => notes.promise;
    bridge.handlers.list_entries = () => [];
    bridge.handlers.list_recovery_backups = () => [];
    bridge.handlers.read_note_snapshot = () => ({ content: "# Plans\n\nship it", modifiedAt: 5 });
    await renderShell();
    expect(screen.getByLabelText("笔记标题")).toHaveValue("2026-08-27");
    // The status bar names no sample note while the vault is asked for, nor while it loads.
    const statusPath = () => document.querySelector(".statusbar-path")!.textContent;
    expect(statusPath()).toBe("");
    await act(async () => remembered.resolve({ name: "Vault", path: "/home/ann/Vault" }));
    expect(statusPath()).toBe("");
    await act(async () => notes.resolve([{ path: "Plans.md", title: "Plans", updatedAt: 5, tags: [] }]));
    await act(async () => {});
    expect(screen.getByLabelText("笔记标题")).toHaveValue("Plans");
    expect(document.querySelector(".save-state")).toHaveTextContent("已保存到 Vault");
    expect(document.querySelector(".statusbar-path")).toHaveTextContent("Plans.md");
    expect(localStorage.getItem("larkpen-last-vault")).toBe("/home/ann/Vault");
  });

  test.each([
    ["a vault was open here before", "/home/ann/Gone", "无法打开上次的 Vault，请在设置中重新选择：/home/ann/Gone"],
    ["none was open here before", null, null],
  ])("when no vault is restored and %s, the error field says so or stays empty; the sample notes show", async (_, last, notice) => {
    if (last) localStorage.setItem("larkpen-last-vault", last);
    await renderShell();
    expect(document.querySelector(".vault-error")?.textContent ?? null).toBe(notice);
    expect(screen.getByLabelText("笔记标题")).toHaveValue("2026-08-27");
    expect(document.querySelector(".save-state")).toHaveTextContent("已保存到本地");
    expect(bridge.calls("list_notes")).toHaveLength(0);
    expect(localStorage.getItem("larkpen-last-vault")).toBe(last);
  });

  test("a failed vault restore shows in the error field", async () => {
    bridge.handlers.restore_vault = () => Promise.reject("无法读取 vault.json");
    await renderShell();
    expect(document.querySelector(".vault-error")).toHaveTextContent("无法读取 vault.json");
  });

  test("opening a sample note without a vault shows the back end's refusal and keeps the note", async () => {
    await renderShell();
    fireEvent.click(document.querySelector(".sidebar-collapsible .sidebar-section-toggle")!);
    fireEvent.click(screen.getByRole("button", { name: /^Reading list/ }));
    await act(async () => {});
    expect(document.querySelector(".vault-error")).toHaveTextContent("尚未选择 Vault");
    expect(screen.getByLabelText("笔记标题")).toHaveValue("2026-08-27");
  });
});

describe("layout keys", () => {
  test("defaults are written at mount", async () => {
    await renderShell();
    expect(localStorage.getItem("larkpen-left-open")).toBe("true");
    expect(localStorage.getItem("larkpen-plugin-left-width")).toBe("176");
    expect(localStorage.getItem("larkpen-right-width")).toBe("240");
    expect(localStorage.getItem("larkpen-right-tab")).toBe("notes");
    expect(localStorage.getItem("larkpen-view-mode")).toBe("split");
  });

  test.each([
    ["0", true],
    ["no", true],
    ["false", false],
  ])("a stored left-open value %j counts as open: %s", async (stored, open) => {
    localStorage.setItem("larkpen-left-open", stored);
    await renderShell();
    expect(document.querySelector(".rail")!.classList.contains("collapsed")).toBe(!open);
  });

  test.each([
    ["500", 500],
    ["abc", 176],
    ["0", 176],
    ["-3", 176],
    ["", 176],
  ])("a stored left width %j gives %i", async (stored, width) => {
    localStorage.setItem("larkpen-plugin-left-width", stored);
    await renderShell();
    expect(screen.getByRole("separator", { name: "调整左侧栏宽度" })).toHaveAttribute("aria-valuenow", String(width));
  });

  test("a stored width outside the bounds is used, and an arrow step clamps toward its bound", async () => {
    localStorage.setItem("larkpen-plugin-left-width", "500");
    await renderShell();
    const handle = screen.getByRole("separator", { name: "调整左侧栏宽度" });
    expect((document.querySelector(".rail") as HTMLElement).style.width).toBe("500px");
    fireEvent.keyDown(handle, { key: "ArrowLeft" });
    expect(handle).toHaveAttribute("aria-valuenow", "484");
    fireEvent.keyDown(handle, { key: "End" });
    fireEvent.keyDown(handle, { key: "ArrowRight" });
    expect(handle).toHaveAttribute("aria-valuenow", "360");
    expect(localStorage.getItem("larkpen-plugin-left-width")).toBe("360");
    expect(localStorage.getItem("larkpen-left-width")).toBe("360");
  });

  test("a stored tab or view mode that is none of the known ones gives the default", async () => {
    localStorage.setItem("larkpen-right-tab", "bogus");
    localStorage.setItem("larkpen-view-mode", "bogus");
    await renderShell();
    expect(screen.getByRole("tab", { selected: true })).toHaveAttribute("data-tab", "notes");
    expect(document.querySelector(".document-body")).toHaveClass("split");
    expect(localStorage.getItem("larkpen-right-tab")).toBe("notes");
  });

  test("stored tab and view mode come back", async () => {
    localStorage.setItem("larkpen-right-tab", "ai");
    localStorage.setItem("larkpen-view-mode", "edit");
    await renderShell();
    expect(screen.getByRole("tab", { selected: true })).toHaveAttribute("data-tab", "ai");
    expect(document.querySelector(".document-body")).toHaveClass("edit");
  });
});

describe("resize handles", () => {
  test("dragging clamps to the bounds and Escape puts the start width back", async () => {
    await renderShell();
    const left = screen.getByRole("separator", { name: "调整左侧栏宽度" });
    fireEvent.pointerDown(left, { clientX: 100 });
    expect(document.body).toHaveClass("resizing");
    fireEvent.pointerMove(window, { clientX: 600 });
    expect(left).toHaveAttribute("aria-valuenow", "360");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(left).toHaveAttribute("aria-valuenow", "176");
    expect(document.body).not.toHaveClass("resizing");

    const right = screen.getByRole("separator", { name: "调整右侧栏宽度" });
    fireEvent.pointerDown(right, { clientX: 100 });
    fireEvent.pointerMove(window, { clientX: 600 });
    fireEvent.pointerUp(window);
    expect(right).toHaveAttribute("aria-valuenow", "200");
    fireEvent.pointerMove(window, { clientX: 0 });
    expect(right).toHaveAttribute("aria-valuenow", "200");
    fireEvent.doubleClick(right);
    expect(right).toHaveAttribute("aria-valuenow", "240");
  });

  test("pointer cancel ends a drag at its start width", async () => {
    await renderShell();
    const left = screen.getByRole("separator", { name: "调整左侧栏宽度" });
    fireEvent.pointerDown(left, { clientX: 100 });
    fireEvent.pointerMove(window, { clientX: 150 });
    expect(left).toHaveAttribute("aria-valuenow", "226");
    fireEvent.pointerCancel(window);
    expect(left).toHaveAttribute("aria-valuenow", "176");
  });

  test("keys on the right handle: ArrowLeft widens up to 520, Home gives 200", async () => {
    localStorage.setItem("larkpen-plugin-right-width", "520");
    await renderShell();
    const right = screen.getByRole("separator", { name: "调整右侧栏宽度" });
    fireEvent.keyDown(right, { key: "ArrowLeft" });
    expect(right).toHaveAttribute("aria-valuenow", "520");
    fireEvent.keyDown(right, { key: "ArrowRight" });
    expect(right).toHaveAttribute("aria-valuenow", "504");
    fireEvent.keyDown(right, { key: "Home" });
    expect(right).toHaveAttribute("aria-valuenow", "200");
  });
});

describe("right panel tabs", () => {
  test.each([
    ["attachments", "ArrowRight", "notes"],
    ["notes", "ArrowLeft", "attachments"],
    ["ai", "Home", "notes"],
    ["ai", "End", "attachments"],
    ["ai", "ArrowRight", "outline"],
  ])("on %s, %s selects %s", async (from, key, to) => {
    localStorage.setItem("larkpen-right-tab", from);
    await renderShell();
    const tab = document.querySelector(`[data-tab="${from}"]`)!;
    fireEvent.keyDown(tab, { key });
    const selected = screen.getByRole("tab", { selected: true });
    expect(selected).toHaveAttribute("data-tab", to);
    expect(selected).toHaveAttribute("tabindex", "0");
    expect(localStorage.getItem("larkpen-right-tab")).toBe(to);
  });

  test("the tab panel shows the component that the panel map names for the selected tab", async () => {
    const hosted = { ...rightPanels };
    rightPanels.outline = () => <p>quick actions here</p>;
    delete rightPanels.notes;
    try {
      localStorage.setItem("larkpen-right-tab", "outline");
      await renderShell();
      expect(screen.getByRole("tabpanel")).toHaveTextContent("quick actions here");
      fireEvent.click(document.querySelector('[data-tab="notes"]')!);
      expect(screen.getByRole("tabpanel")).not.toHaveTextContent("quick actions here");
    } finally {
      for (const tab of ["notes", "outline"] as const) {
        if (hosted[tab]) rightPanels[tab] = hosted[tab];
        else delete rightPanels[tab];
      }
    }
  });

  test("closing the panel shows the launchers and the reopen button", async () => {
    await renderShell();
    fireEvent.click(screen.getByRole("button", { name: "关闭右侧栏" }));
    expect(document.querySelector(".context-panel")).toBeNull();
    expect(localStorage.getItem("larkpen-right-open")).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "工作区" }));
    expect(screen.getByRole("button", { name: "打开 AI" })).toHaveClass("sidebar-launcher", "visible");
    expect(screen.getByRole("button", { name: "打开左侧栏" })).not.toHaveClass("visible");
    fireEvent.click(screen.getByRole("button", { name: "打开 AI" }));
    expect(screen.getByRole("tab", { selected: true })).toHaveAttribute("data-tab", "ai");
  });

  test("the rail's AI button opens the agent panel, which waits for a vault", async () => {
    await renderShell();
    fireEvent.click(within(document.querySelector(".rail-bottom")!).getByRole("button", { name: "AI" }));
    expect(screen.getByRole("tab", { selected: true })).toHaveAttribute("data-tab", "ai");
    const panel = screen.getByRole("tabpanel");
    expect(within(panel).getByRole("log", { name: "AI 对话内容" })).toHaveTextContent("连接 Vault 后即可开始使用 AI 助手。");
    expect(within(panel).getByRole("textbox", { name: "AI 消息" })).toHaveAttribute("placeholder", "请先连接 Vault");
    expect(localStorage.getItem("larkpen-agent-sessions:local")).not.toBeNull();
  });
});

describe("workspace", () => {
  test("the toolbar shows shortcut labels and switches categories", async () => {
    await renderShell();
    expect(screen.getByRole("button", { name: "粗体" })).toHaveAttribute("title", "粗体 (Ctrl+b)");
    expect(screen.getByRole("button", { name: "一级标题" })).toHaveAttribute("title", "一级标题 (Ctrl+Alt+1)");
    expect(screen.getByRole("button", { name: "任务列表" })).toHaveAttribute("title", "任务列表");
    fireEvent.click(screen.getByRole("button", { name: "视图" }));
    expect(screen.getByRole("button", { name: "视图" })).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(screen.getByRole("button", { name: "预览模式" }));
    expect(document.querySelector(".markdown-editor")).toBeNull();
    expect(localStorage.getItem("larkpen-view-mode")).toBe("preview");
    fireEvent.click(screen.getByRole("button", { name: "编辑模式" }));
    expect(document.querySelector(".markdown-editor")).not.toBeNull();
  });

  test("Ctrl+Shift+F focuses the search and Escape empties it", async () => {
    await renderShell();
    const search = screen.getByRole("searchbox") as HTMLInputElement;
    fireEvent.change(search, { target: { value: "idea" } });
    search.blur();
    fireEvent.keyDown(window, { key: "F", ctrlKey: true, shiftKey: true });
    expect(document.activeElement).toBe(search);
    fireEvent.keyDown(search, { key: "Escape" });
    expect(search.value).toBe("");
    expect(document.activeElement).not.toBe(search);
  });

  test("the outline lists the top-level headings", async () => {
    await renderShell();
    const toggle = screen.getByRole("button", { name: /大纲/ });
    fireEvent.click(toggle);
    const outline = document.querySelector(".sidebar-outline") as HTMLElement;
    expect(within(outline).getAllByRole("button").map((b) => b.textContent)).toEqual(["H209:41"]);
  });

  test("the interface language labels the workspace", async () => {
    localStorage.setItem("larkpen-settings", JSON.stringify({ language: "ja" }));
    await renderShell();
    expect(document.querySelector(".save-state")).toHaveTextContent("ローカルに保存済み");
    expect(screen.getByRole("button", { name: "設定" })).toBeInTheDocument();
  });

  test("a change of the system languages relabels a workspace that follows the system", async () => {
    localStorage.setItem("larkpen-settings", JSON.stringify({ language: "system" }));
    const language = vi.spyOn(navigator, "language", "get").mockReturnValue("ko-KR");
    await renderShell();
    expect(document.querySelector(".save-state")).toHaveTextContent("로컬에 저장됨");
    language.mockReturnValue("es-MX");
    act(() => void window.dispatchEvent(new Event("languagechange")));
    expect(document.querySelector(".save-state")).toHaveTextContent("Guardado localmente");
    language.mockRestore();
  });

  test("editing a sample note changes it in memory and the status bar counts UTF-16 units", async () => {
    await renderShell();
    const editor = document.querySelector(".cm-content") as HTMLElement;
    const { EditorView } = await import("@codemirror/view");
    const view = EditorView.findFromDOM(editor)!;
    act(() => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "你好" } }));
    expect(document.querySelector(".statusbar")).toHaveTextContent("Markdown · 2");
    expect(bridge.invoke.mock.calls.map(([name]) => name)).not.toContain("write_note_checked");
    // Nothing is stored without a vault, and the status does not claim otherwise.
    expect(document.querySelector(".save-state")).toHaveTextContent("未保存：请先选择 Vault");
  });
});

describe("a saved change of the settings", () => {
  const press = (key: string, init: KeyboardEventInit) =>
    document.querySelector(".cm-content")!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));

  test("restyles, relabels and rebinds the workspace at once", async () => {
    const settings = new SettingsStore();
    render(<App settings={settings} />);
    await act(async () => {});
    const saved = settings.getState();
    act(() =>
      settings.save({
        ...saved,
        theme: "dark",
        editorFont: "mono",
        editorFontSize: 18,
        editorLineHeight: 1.5,
        language: "en",
        shortcuts: { ...saved.shortcuts, bold: "Mod-j" },
      }),
    );
    const root = document.documentElement;
    expect(root).toHaveAttribute("data-theme", "dark");
    expect(root.style.getPropertyValue("--editor-font")).toBe("'SFMono-Regular', Consolas, monospace");
    expect(root.style.getPropertyValue("--editor-font-size")).toBe("18px");
    expect(root.style.getPropertyValue("--editor-line-height")).toBe("1.5");
    expect(document.querySelector(".save-state")).toHaveTextContent("Saved locally");
    expect(screen.getByRole("button", { name: "Settings" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "粗体" })).toHaveAttribute("title", "粗体 (Ctrl+j)");
    const view = EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;
    act(() => view.dispatch({ selection: { anchor: 0, head: 2 } }));
    act(() => void press("b", { ctrlKey: true }));
    expect(view.state.doc.toString()).toMatch(/^## 09:41/);
    act(() => void press("j", { ctrlKey: true }));
    expect(view.state.doc.toString()).toMatch(/^\*\*##\*\* 09:41/);
  });

  test("a new autosave delay holds for the next edit", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
    bridge.handlers.restore_vault = () => ({ name: "Vault", path: "/home/ann/Vault" });
    bridge.handlers.list_notes = () => [{ path: "Plans.md", title: "Plans", updatedAt: 5, tags: [] }];
    bridge.handlers.list_entries = () => [];
    bridge.handlers.list_recovery_backups = () => [];
    bridge.handlers.read_note_snapshot = () => ({ content: "# Plans\n\nship it\n", modifiedAt: 5 });
    bridge.handlers.save_recovery_backup = () => null;
    bridge.handlers.clear_recovery_backup = () => null;
    bridge.handlers.write_note_checked = () => ({ status: "saved", modifiedAt: 6 });
    const settings = new SettingsStore();
    render(<App settings={settings} />);
    await act(async () => {});
    act(() => settings.save({ ...settings.getState(), autosaveDelay: 2000 }));
    const view = EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;
    act(() => view.dispatch({ changes: { from: 0, insert: "x" } }));
    await act(async () => void vi.advanceTimersByTime(1999));
    expect(bridge.calls("write_note_checked")).toHaveLength(0);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(bridge.calls("write_note_checked")).toHaveLength(1);
    vi.useRealTimers();
  });
});

describe("the settings dialog", () => {
  const dialog = () => screen.queryByRole("dialog", { name: /设置|Settings/ });
  const openFromHeader = () => fireEvent.click(within(document.querySelector(".app-header")! as HTMLElement).getByRole("button", { name: "设置" }));
  const shownSection = () => document.querySelector(".settings-nav .active")?.textContent;
  const goTo = (label: string) => fireEvent.click(within(document.querySelector(".settings-nav")! as HTMLElement).getByRole("button", { name: label }));

  test("opens at the vault section from the header and at the account section from the account menu", async () => {
    await renderShell();
    expect(dialog()).toBeNull();
    openFromHeader();
    expect(shownSection()).toBe("Vault 与文件");
    expect(document.querySelector(".app-shell > .settings-backdrop")).not.toBeNull();
    fireEvent.mouseDown(document.querySelector(".settings-backdrop")!);
    expect(dialog()).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Ann，剩余 97" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "账号设置" }));
    expect(shownSection()).toBe("账号与额度");
    expect(document.querySelector(".settings-quota-grid")).toHaveTextContent("每日额度100今日已用3今日剩余97");
  });

  test("saving puts the record in use, relabels the workspace and closes; the next opening starts from it", async () => {
    await renderShell();
    openFromHeader();
    goTo("语言与地区");
    fireEvent.change(screen.getByLabelText("界面语言"), { target: { value: "en" } });
    expect(screen.getByRole("button", { name: "Save settings" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "新建笔记" })).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save settings" })));
    expect(dialog()).toBeNull();
    expect(screen.getByRole("button", { name: "New note" })).toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem("larkpen-settings")!).language).toBe("en");
    fireEvent.click(within(document.querySelector(".app-header")! as HTMLElement).getByRole("button", { name: "Settings" }));
    expect(shownSection()).toBe("Vault & files");
  });

  test("a save the storage refuses keeps the dialog open with its text and the record in use unchanged", async () => {
    const storage = {
      getItem: () => JSON.stringify({ language: "zh-CN" }),
      setItem: () => {
        throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      },
    };
    const settings = new SettingsStore(storage);
    render(<App settings={settings} />);
    await act(async () => {});
    openFromHeader();
    goTo("编辑与保存");
    fireEvent.change(screen.getByLabelText("自动保存延迟"), { target: { value: "2000" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "保存设置" })));
    expect(dialog()).not.toBeNull();
    expect(within(dialog()!).getByRole("alert")).toHaveTextContent("QuotaExceededError: The quota has been exceeded.");
    expect(settings.getState().autosaveDelay).toBe(500);
  });

  test("the vault card chooses a vault through the session; the account card refreshes and signs out", async () => {
    bridge.handlers["plugin:dialog|open"] = () => null;
    bridge.handlers.refresh_skyfolio_usage = () => ({ quota: 100, usedToday: 10, remaining: 90, reset: "" });
    await renderShell();
    openFromHeader();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "选择 Vault" })));
    expect(bridge.calls("plugin:dialog|open")).toHaveLength(1);

    goTo("账号与额度");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "刷新额度" })));
    expect(document.querySelector(".settings-quota-grid")).toHaveTextContent("今日已用10今日剩余90");
    expect(screen.getByRole("button", { name: "Ann，剩余 90" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "退出登录" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "确认退出" })));
    expect(document.querySelector(".desktop-auth-shell")).not.toBeNull();
    expect(dialog()).toBeNull();
  });

  test("a shortcut field records the window's own keys without running them", async () => {
    await renderShell();
    openFromHeader();
    goTo("快捷键");
    const bold = within(dialog()!).getByLabelText("粗体");
    bold.focus();
    fireEvent.keyDown(bold, { key: "F", keyCode: 70, ctrlKey: true, shiftKey: true });
    expect(bold).toHaveValue("Mod-Shift-f");
    expect(document.activeElement).toBe(bold);
  });

  test("the window's keys leave the workspace behind the page alone", async () => {
    await renderShell();
    openFromHeader();
    const folder = screen.getByLabelText("独立笔记目录");
    folder.focus();
    fireEvent.keyDown(folder, { key: "F", keyCode: 70, ctrlKey: true, shiftKey: true });
    expect(document.activeElement).toBe(folder);
  });
});

describe("account", () => {
  test("the account menu shows the quota and opens upward", async () => {
    await renderShell();
    const trigger = screen.getByRole("button", { name: "Ann，剩余 97" });
    fireEvent.click(trigger);
    expect(trigger).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByRole("menu")).toHaveTextContent("已用 3");
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  async function signOutWith(confirm: boolean) {
    fireEvent.click(screen.getByRole("button", { name: "Ann，剩余 97" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "退出登录" }));
    expect(screen.getByRole("alertdialog")).toHaveTextContent("退出 Larkpen？");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: confirm ? "确认退出" : "取消" })));
  }

  test("declining the sign-out changes nothing; a failed sign-out shows in the error field", async () => {
    await renderShell();
    await signOutWith(false);
    expect(bridge.calls("logout_skyfolio")).toHaveLength(0);
    bridge.handlers.logout_skyfolio = () => Promise.reject("无法删除登录状态: denied");
    await signOutWith(true);
    expect(document.querySelector(".vault-error")).toHaveTextContent("退出登录失败：无法删除登录状态: denied");
    expect(document.querySelector(".vault-error")).toHaveAttribute("title", "退出登录失败：无法删除登录状态: denied");
    expect(document.querySelector(".app-shell")).not.toBeNull();
  });

  test("a confirmed sign-out shows the sign-in screen; signing in again restores the vault", async () => {
    await renderShell();
    await signOutWith(true);
    expect(document.querySelector(".desktop-auth-shell")).not.toBeNull();
    bridge.handlers.login_skyfolio = () => account;
    fireEvent.change(screen.getByLabelText("邮箱"), { target: { value: "ann@example.com" } });
    fireEvent.change(screen.getByLabelText("密码"), { target: { value: "pw" } });
    await act(async () => fireEvent.submit(document.querySelector(".desktop-auth-form")!));
    expect(document.querySelector(".app-shell")).not.toBeNull();
    expect(bridge.calls("restore_vault")).toHaveLength(2);
  });

  describe("usage refresh on focus", () => {
    beforeEach(() => {
      vi.useFakeTimers({ toFake: ["Date"] });
      vi.setSystemTime(new Date("2026-08-27T09:00:00Z"));
    });
    afterEach(() => vi.useRealTimers());

    test("waits 300 s since the last figures", async () => {
      bridge.handlers.refresh_skyfolio_usage = () => ({ quota: 100, usedToday: 10, remaining: 90, reset: "" });
      await renderShell();
      vi.setSystemTime(Date.now() + 299_000);
      await act(async () => fireEvent.focus(window));
      expect(bridge.calls("refresh_skyfolio_usage")).toHaveLength(0);
      vi.setSystemTime(Date.now() + 2_000);
      await act(async () => fireEvent.focus(window));
      expect(bridge.calls("refresh_skyfolio_usage")).toHaveLength(1);
      expect(screen.getByRole("button", { name: "Ann，剩余 90" })).toBeInTheDocument();
    });

    test.each([
      ["Unauthorized", true],
      ['{"code":"authentication_expired","message":"登录已过期，请重新登录"}', true],
      ["请先登录", true],
      ["HTTP 401", true],
      ["无法连接 Larkpen Cloud", false],
    ])("a failure %j signs out: %s", async (text, signsOut) => {
      bridge.handlers.refresh_skyfolio_usage = () => Promise.reject(text);
      await renderShell();
      vi.setSystemTime(Date.now() + 301_000);
      await act(async () => fireEvent.focus(window));
      if (signsOut) {
        expect(document.querySelector(".desktop-auth-shell")).not.toBeNull();
      } else {
        expect(document.querySelector(".account-stale-dot")).toHaveAttribute("title", "额度可能已更新");
        expect(screen.getByRole("button", { name: "Ann，剩余 97" })).toBeInTheDocument();
      }
    });
  });
});

describe("a vault's note in the editor", () => {
  const vault = { name: "Vault", path: "/home/ann/Vault" };
  const note = "# Plans\n\nship it\n";
  function openVault(read: () => unknown) {
    bridge.handlers.restore_vault = () => vault;
    bridge.handlers.list_notes = () => [{ path: "Plans.md", title: "Plans", updatedAt: 5, tags: [] }];
    bridge.handlers.list_entries = () => [];
    bridge.handlers.list_recovery_backups = () => [];
    bridge.handlers.read_note_snapshot = read;
    bridge.handlers.save_recovery_backup = () => null;
    bridge.handlers.clear_recovery_backup = () => null;
    bridge.handlers.write_note_checked = () => ({ status: "saved", modifiedAt: 6 });
  }
  const editor = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;

  afterEach(() => vi.useRealTimers());

  test("one undo after a refresh never empties the note, and nothing empty is saved", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
    openVault(() => ({ content: note, modifiedAt: 5 }));
    await renderShell();
    expect(editor().state.doc.toString()).toBe("ship it");

    // The read of the refresh answers a while later, so its text would be an undo step of its own.
    const read = deferred<unknown>();
    bridge.handlers.read_note_snapshot = () => read.promise;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "刷新 Vault" })));
    vi.setSystemTime(Date.now() + 2000);
    await act(async () => read.resolve({ content: note, modifiedAt: 5 }));
    act(() => void undo(editor()));
    expect(editor().state.doc.toString()).toBe("ship it");
    await act(async () => void vi.advanceTimersByTime(1000));
    expect(bridge.calls("write_note_checked").map((call) => call.content)).not.toContain("# Plans\n");
  });

  test("a note whose text could not be read shows the error and takes no edits", async () => {
    openVault(() => Promise.reject("读取失败"));
    await renderShell();
    expect(document.querySelector(".vault-error")).toHaveTextContent("读取失败");
    expect(document.querySelector(".cm-content")).toHaveAttribute("aria-readonly", "true");
    expect(screen.getByLabelText("笔记标题")).toHaveAttribute("readonly");
    expect(screen.getByRole("button", { name: "添加标签" })).toBeDisabled();
  });
});
