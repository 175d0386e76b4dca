// The preview as the workspace hosts it: beside the editor in split view,
// with its links, ticks and jumps going through the vault session and the
// editor, and the search-hit jump reachable from the workspace's features.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { undo } from "@codemirror/commands";
import type { SearchHit } from "../api/types";
import { editorViewStates } from "../editor/viewStates";
import { installBridge, deferred, type MockBridge } from "../test/mockBridge";
import { App } from "../app/App";
import { useFeatures, type WorkspaceFeatures } from "../app/features";
import { rightPanels } from "../app/rightPanels";
import { useWorkspace, type Workspace } from "../workspace/workspace";

/** How long a wait may hang before the test fails: a bound, not how fast anything must be (a busy machine is slow). */
const HANG_MS = 60_000;
vi.setConfig({ testTimeout: 2 * HANG_MS });

const account = {
  user: { id: "u1", email: "ann@example.com", displayName: "Ann", createdAt: "" },
  usage: { quota: 100, usedToday: 3, remaining: 97, reset: "" },
};

const TASKS = "# Tasks\n\n## Today\n\n- [ ] write\n- [x] read\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n[[Plans|the plan]] [[Nowhere]]\n\n[site](https://example.com/a) [file](./report.pdf)\n";
const PLANS = "---\ntags: [work]\n---\n# Plans\n\nfirst\nsecond\nthird\n";

let bridge: MockBridge;
let files: Record<string, string>;
/** What the probe in the right panel saw of the workspace. */
let probe: { ws: Workspace; features: WorkspaceFeatures };

function Probe() {
  probe = { ws: useWorkspace(), features: useFeatures() };
  return null;
}

beforeEach(() => {
  editorViewStates.clear();
  localStorage.setItem("larkpen-settings", JSON.stringify({ language: "zh-CN" }));
  files = { "Tasks.md": TASKS, "Plans.md": PLANS };
  bridge = installBridge({
    restore_skyfolio_session: () => account,
    restore_vault: () => ({ name: "Vault", path: "/home/ann/Vault" }),
    list_notes: () => [
      { path: "Tasks.md", title: "Tasks", updatedAt: 9, tags: [] },
      { path: "Plans.md", title: "Plans", updatedAt: 5, tags: [] },
    ],
    list_entries: () => [],
    list_recovery_backups: () => [],
    read_note_snapshot: ({ path }) => ({ content: files[String(path)], modifiedAt: 5 }),
    read_note: ({ path }) => files[String(path)],
    save_recovery_backup: () => null,
    clear_recovery_backup: () => null,
    write_note_checked: ({ path, content }) => {
      files[String(path)] = String(content);
      return { status: "saved", modifiedAt: 6 };
    },
    "plugin:opener|open_url": () => null,
  });
  rightPanels.notes = Probe;
});

afterEach(() => {
  delete rightPanels.notes;
});

async function renderWorkspace() {
  render(<App />);
  await waitFor(() => expect(document.querySelector(".statusbar-path")).toHaveTextContent("Tasks.md"), { timeout: HANG_MS });
}

const article = () => document.querySelector("article.markdown-preview") as HTMLElement;
const editorView = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;

describe("the hosted preview", () => {
  test("split view shows the current note's body beside the editor and follows typing", async () => {
    await renderWorkspace();
    expect(document.querySelector(".document-body.split .markdown-editor")).not.toBeNull();
    expect(within(article()).getByRole("heading", { level: 2 })).toHaveTextContent("Today");
    expect(article().querySelectorAll("td")).toHaveLength(2);
    expect(within(article()).getAllByRole("checkbox")).toHaveLength(2);
    act(() => editorView().dispatch({ changes: { from: 0, insert: "### New\n\n" } }));
    // The preview follows once the editor has painted the change.
    await waitFor(() => expect(within(article()).getByRole("heading", { level: 3 })).toHaveTextContent("New"), { timeout: HANG_MS });

    fireEvent.click(screen.getByRole("button", { name: "视图" }));
    fireEvent.click(screen.getByRole("button", { name: "编辑模式" }));
    expect(article()).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "预览模式" }));
    expect(document.querySelector(".markdown-editor")).toBeNull();
    expect(article()).not.toBeNull();
  });

  test("a long note just opened shows no other note's body beside it, its first part while the user goes on typing, and the rest once the user pauses", async () => {
    files["Long.md"] = `# Long\n\n${Array.from({ length: 400 }, (_, i) => `## Part ${i + 1}\n\nA calm paragraph of part ${i + 1}.`).join("\n\n")}\n`;
    await renderWorkspace();
    fireEvent.keyDown(document.body, { key: "a" });
    await act(() => probe.ws.session.openNote("Long.md"));
    expect(document.querySelector(".statusbar-path")).toHaveTextContent("Long.md");
    // Nothing of the note before, whatever of this one has come already.
    expect(article().textContent).not.toContain("Today");
    // Keys keep the user busy: the part in view follows, the rest waits.
    const parts = () => within(article()).queryAllByRole("heading", { level: 2 });
    await waitFor(
      async () => {
        await act(() => new Promise((done) => setTimeout(done, 150)));
        fireEvent.keyDown(document.body, { key: "a" });
        expect(parts()[0]).toHaveTextContent("Part 1");
      },
      { timeout: HANG_MS, interval: 1 },
    );
    expect(parts().length).toBeLessThan(400);
    expect(article().textContent).not.toContain("Today");
    await waitFor(() => expect(parts()).toHaveLength(400), { timeout: HANG_MS });
  });

  test("a tick rewrites its own task in the editor's text, autosaves it, and the editor's undo takes it back", async () => {
    await renderWorkspace();
    const [write] = within(article()).getAllByRole("checkbox");
    fireEvent.click(write!);
    expect(editorView().state.doc.toString()).toContain("- [x] write\n- [x] read");
    await waitFor(() => expect(files["Tasks.md"]).toContain("- [x] write\n- [x] read"));
    expect(within(article()).getAllByRole("checkbox").map((box) => (box as HTMLInputElement).checked)).toEqual([true, true]);
    act(() => void undo(editorView()));
    expect(editorView().state.doc.toString()).toContain("- [ ] write\n- [x] read");
    await waitFor(() => expect((within(article()).getAllByRole("checkbox")[0] as HTMLInputElement).checked).toBe(false), {
      timeout: HANG_MS,
    });
    await waitFor(() => expect(files["Tasks.md"]).toContain("- [ ] write\n- [x] read"));
  });

  test("a tick in a note whose text is not the session's to edit changes nothing", async () => {
    await renderWorkspace();
    // Another vault starts loading: the notes on screen take no edits until its listing arrives.
    const listing = deferred<unknown>();
    bridge.handlers.list_notes = () => listing.promise;
    act(() => void probe.ws.session.loadVault({ name: "Other", path: "/home/ann/Other" }));
    const box = within(article()).getAllByRole("checkbox")[0] as HTMLInputElement;
    fireEvent.click(box);
    expect(box.checked).toBe(false);
    expect(editorView().state.doc.toString()).toContain("- [ ] write");
    expect(document.querySelector(".vault-error")).toHaveTextContent("笔记内容尚未读取，这次修改没有保存");
    await act(async () => {});
    expect(bridge.calls("write_note_checked")).toHaveLength(0);
    await act(async () => listing.resolve([]));
  });

  test("a note link opens the note it names; one that names none says so in the error field", async () => {
    await renderWorkspace();
    fireEvent.click(within(article()).getByRole("link", { name: "Nowhere" }));
    expect(document.querySelector(".vault-error")).toHaveTextContent("未找到链接笔记：Nowhere");
    fireEvent.click(within(article()).getByRole("link", { name: "the plan" }));
    await waitFor(() => expect(document.querySelector(".statusbar-path")).toHaveTextContent("Plans.md"));
    expect(editorView().state.doc.toString()).toBe("first\nsecond\nthird");
    expect(document.querySelector(".vault-error")).toBeNull();
  });

  test("a web link goes to the system opener; no link navigates the page", async () => {
    await renderWorkspace();
    expect(fireEvent.click(within(article()).getByRole("link", { name: "site" }))).toBe(false);
    // The filter emptied the file's address: a link with no target that does nothing.
    expect(fireEvent.click(within(article()).getByText("file"))).toBe(false);
    expect(bridge.calls("plugin:opener|open_url")).toEqual([{ url: "https://example.com/a" }]);
  });

  test("an outline entry in preview mode brings the editor back with the cursor on its heading", async () => {
    localStorage.setItem("larkpen-view-mode", "preview");
    await renderWorkspace();
    fireEvent.click(screen.getByRole("button", { name: /大纲/ }));
    const outline = document.querySelector(".sidebar-outline") as HTMLElement;
    fireEvent.click(within(outline).getByRole("button", { name: "H2Today" }));
    expect(document.querySelector(".document-body")).toHaveClass("edit");
    await waitFor(() => expect(editorView().state.selection.main.head).toBe(TASKS.indexOf("## Today") - "# Tasks\n\n".length));
  });

  test("a search hit from the workspace opens its note, empties the search and puts the cursor on the hit's body line", async () => {
    await renderWorkspace();
    act(() => probe.ws.search.setText("second"));
    const hit: SearchHit = { path: "Plans.md", title: "Plans", excerpt: "second", lineNumber: 7 };
    await act(() => probe.features.preview.openSearchHit(hit));
    expect(probe.ws.search.getState()).toBe("");
    const view = editorView();
    await waitFor(() => expect(view.state.doc.lineAt(view.state.selection.main.head).number).toBe(2));
    expect(view.state.doc.line(2).text).toBe("second");
  });
});
