import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { undo } from "@codemirror/commands";
import { App } from "../app/App";
import { installBridge, type MockBridge } from "../test/mockBridge";

const account = {
  user: { id: "u1", email: "ann@example.com", displayName: "Ann", createdAt: "" },
  usage: { quota: 100, usedToday: 3, remaining: 97, reset: "" },
};
const vault = { name: "Vault", path: "/home/ann/Vault" };

let bridge: MockBridge;
let answer: string;

/** A signed-in workspace on a vault with one note, whose model answers `answer`. */
function openVault(read: () => unknown = () => ({ content: "# Plans\n\nship it\n", modifiedAt: 5 })) {
  bridge = installBridge({
    restore_skyfolio_session: () => account,
    restore_vault: () => vault,
    list_notes: () => [{ path: "Plans.md", title: "Plans", updatedAt: 5, tags: [] }],
    list_entries: () => [],
    list_recovery_backups: () => [],
    read_note_snapshot: read,
    save_recovery_backup: () => null,
    clear_recovery_backup: () => null,
    write_note_checked: () => ({ status: "saved", modifiedAt: 6 }),
    refresh_skyfolio_usage: () => ({ quota: 100, usedToday: 4, remaining: 96, reset: "" }),
    stream_ai_response: (args) => {
      bridge.send(args.onEvent, { type: "started" });
      bridge.send(args.onEvent, { type: "completed", response: { output: [{ content: [{ type: "output_text", text: answer }] }] } });
      return null;
    },
  });
}

async function renderWorkspace(settings: object = { aiProvider: "custom", aiBaseUrl: "http://127.0.0.1:4010/v1" }) {
  localStorage.setItem("larkpen-settings", JSON.stringify({ language: "zh-CN", ...settings }));
  localStorage.setItem("larkpen-right-tab", "outline");
  render(<App />);
  await act(async () => {});
}

const panel = () => within(screen.getByRole("region", { name: "快捷操作" }));
const editor = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;

async function runAction(label: string) {
  fireEvent.click(panel().getByRole("button", { name: label }));
  await act(async () => fireEvent.click(panel().getByRole("button", { name: "运行" })));
}

beforeAll(() => {
  // The editor measures the selection it scrolls to; jsdom has no layout.
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
});
afterEach(() => vi.useRealTimers());

test("the quick-actions tab replaces the body through the editor and autosave, and one undo brings it back", async () => {
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
  openVault();
  answer = "ship it today";
  await renderWorkspace();
  await runAction("改进当前笔记");
  expect(bridge.calls("stream_ai_response")[0]!.request).toMatchObject({ payload: { input: expect.stringMatching(/\n\nship it$/) } });
  await act(async () => fireEvent.click(panel().getByRole("button", { name: "替换正文" })));
  expect(editor().state.doc.toString()).toBe("ship it today");
  await act(async () => void vi.advanceTimersByTime(600));
  expect(bridge.calls("write_note_checked").map((call) => call.content)).toEqual(["# Plans\n\nship it today\n"]);
  expect(bridge.calls("write_note")).toHaveLength(0);

  act(() => void undo(editor()));
  expect(editor().state.doc.toString()).toBe("ship it");
  await act(async () => void vi.advanceTimersByTime(600));
  expect(bridge.calls("write_note_checked").at(-1)!.content).toBe("# Plans\n\nship it\n");
});

test("a selection action replaces the editor's selection and selects the new text", async () => {
  openVault();
  answer = "shipped";
  await renderWorkspace();
  act(() => editor().dispatch({ selection: { anchor: 0, head: 4 } }));
  await runAction("改写选区");
  expect(bridge.calls("stream_ai_response")[0]!.request).toMatchObject({ payload: { input: expect.stringMatching(/\n\nship$/) } });
  await act(async () => fireEvent.click(panel().getByRole("button", { name: "替换选区" })));
  const { state } = editor();
  expect(state.doc.toString()).toBe("shipped it");
  expect(state.sliceDoc(state.selection.main.from, state.selection.main.to)).toBe("shipped");
});

test("a cloud action refreshes the account's usage figures", async () => {
  openVault();
  answer = "## 笔记摘要";
  await renderWorkspace({ aiProvider: "larkpen" });
  expect(screen.getByRole("button", { name: "Ann，剩余 97" })).toBeInTheDocument();
  await runAction("总结当前笔记");
  expect(bridge.calls("refresh_skyfolio_usage")).toHaveLength(1);
  expect(screen.getByRole("button", { name: "Ann，剩余 96" })).toBeInTheDocument();
});

test("整理附件 switches the right panel to the attachments tab", async () => {
  openVault();
  await renderWorkspace();
  fireEvent.click(panel().getByRole("button", { name: "整理附件" }));
  fireEvent.click(panel().getByRole("button", { name: "打开附件" }));
  expect(screen.getByRole("tab", { selected: true })).toHaveAttribute("data-tab", "attachments");
  expect(bridge.calls("stream_ai_response")).toHaveLength(0);
});

test("a note whose text was not read keeps the result but offers no apply", async () => {
  openVault(() => Promise.reject("读取失败"));
  answer = "## 笔记摘要";
  await renderWorkspace();
  await runAction("总结当前笔记");
  const append = panel().getByRole("button", { name: "追加到笔记" });
  expect(append).toBeDisabled();
  expect(append).toHaveAccessibleDescription("当前笔记暂时不能编辑");
  expect(panel().getByText("## 笔记摘要")).toBeInTheDocument();
});
