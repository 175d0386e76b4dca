// The explorer, the search and the new-note and recent buttons as the
// workspace hosts them: the whole page over the in-memory vault, reached
// through the mock bridge.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../app/App";
import type { SearchHit } from "../api/types";
import { deferred, installBridge, type MockBridge } from "../test/mockBridge";
import { MemoryVault } from "../test/memoryVault";
import { SEARCH_DELAY_MS } from "./search";

const account = {
  user: { id: "u1", email: "ann@example.com", displayName: "Ann", createdAt: "" },
  usage: { quota: 100, usedToday: 3, remaining: 97, reset: "" },
};

const files = {
  "Work/Sub/Deep.md": "# Deep\n\nnothing here\n",
  "Work/Plan.md": "# Plan\n\nmeet at noon\n",
  "Meeting.md": "# Meeting\n\nagenda\n",
  "Z.md": "# Z\n\nzebra\n",
};

let bridge: MockBridge;
let vault: MemoryVault;

/** Hits of every note whose file holds the query, as the back end finds them. */
function searchFiles(query: unknown): SearchHit[] {
  const needle = String(query).toLowerCase();
  return [...vault.files]
    .filter(([, file]) => file.content.toLowerCase().includes(needle))
    .map(([path, file]) => {
      const lines = file.content.split("\n");
      const index = lines.findIndex((line) => line.toLowerCase().includes(needle));
      return { path, title: path.replace(/\.md$/, ""), excerpt: lines[index]!, lineNumber: index + 1 };
    });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
  localStorage.setItem("larkpen-settings", JSON.stringify({ language: "zh-CN" }));
  vault = new MemoryVault(files);
  vault.vault = { name: "Vault", path: "/home/ann/Vault" };
  bridge = installBridge({
    restore_skyfolio_session: () => account,
    ...vault.commands(),
    search_notes: ({ query }) => searchFiles(query),
  });
});

afterEach(() => {
  vi.useRealTimers();
});

const wait = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

async function renderWorkspace() {
  render(<App />);
  for (let i = 0; i < 5; i++) await wait();
}

const title = () => (screen.getByLabelText("笔记标题") as HTMLInputElement).value;
const rowNames = () => screen.queryAllByRole("treeitem").map((item) => item.querySelector(".tree-open")!.textContent);
const row = (name: string) => screen.getAllByRole("treeitem").find((item) => item.querySelector(".tree-open")!.textContent === name)!;
const field = () => screen.getByRole("searchbox", { name: "搜索 Vault…" });
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const header = () => document.querySelector(".search-results [role=status]")?.textContent;
const click = async (element: Element) => {
  fireEvent.click(element);
  for (let i = 0; i < 5; i++) await wait();
};

describe("the notes tab", () => {
  it("shows the vault's folders and notes; a folder opens on a click, a note opens in the editor", async () => {
    await renderWorkspace();
    expect(rowNames()).toEqual(["Work", "Z", "Meeting"]);
    await click(row("Work"));
    expect(rowNames()).toEqual(["Work", "Sub", "Plan", "Z", "Meeting"]);
    await click(row("Plan"));
    expect(title()).toBe("Plan");
    expect(row("Plan")).toHaveClass("active", "selected");
    expect(document.querySelector(".vault-explorer-target")).toHaveTextContent("Plan");
  });

  it("makes a folder in the selected folder through the prompt, and shows it", async () => {
    await renderWorkspace();
    await click(row("Work"));
    await click(screen.getByRole("button", { name: "新建文件夹" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveTextContent("将在“Work”中创建文件夹。");
    fireEvent.change(within(dialog).getByLabelText("文件夹名称"), { target: { value: ".hidden" } });
    expect(within(dialog).getByText("名称不能包含路径符、系统保留字符或以点开头")).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "创建" })).toBeDisabled();
    fireEvent.change(within(dialog).getByLabelText("文件夹名称"), { target: { value: " Drafts " } });
    await click(within(dialog).getByRole("button", { name: "创建" }));
    expect(vault.folders).toEqual(new Set(["Work/Drafts"]));
    expect(rowNames()).toContain("Drafts");
  });

  it("moves a dragged note into a folder, and back to the root over the empty area", async () => {
    await renderWorkspace();
    const tree = screen.getByRole("tree");
    fireEvent.dragStart(row("Meeting"), { dataTransfer: { setData: () => {} } });
    fireEvent.dragOver(tree);
    expect(tree).toHaveClass("root-drop");
    fireEvent.dragOver(row("Work"));
    expect(row("Work")).toHaveClass("drop-target");
    expect(tree).not.toHaveClass("root-drop");
    fireEvent.drop(row("Work"));
    for (let i = 0; i < 5; i++) await wait();
    expect(vault.files.has("Work/Meeting.md")).toBe(true);
    expect(rowNames()).toEqual(["Work", "Sub", "Meeting", "Plan", "Z"]);

    fireEvent.dragStart(row("Meeting"), { dataTransfer: { setData: () => {} } });
    fireEvent.dragOver(tree);
    fireEvent.drop(tree);
    for (let i = 0; i < 5; i++) await wait();
    expect(vault.files.has("Meeting.md")).toBe(true);
  });

  it("without a vault lists the notes flat, with the footer's buttons disabled", async () => {
    bridge.handlers.restore_vault = () => null;
    await renderWorkspace();
    expect(rowNames()).toEqual(["2026-08-27", "Product ideas", "Reading list"]);
    for (const name of ["新建文件夹", "重命名所选项", "删除所选项", "打开根目录"]) {
      expect(screen.getByRole("button", { name })).toBeDisabled();
    }
  });
});

describe("the search field", () => {
  it("shows the key hint; Shift+Ctrl+F focuses and selects it, Escape empties it and leaves it", async () => {
    await renderWorkspace();
    expect(document.querySelector(".topbar .search-wrap kbd")).toHaveTextContent("Shift+Ctrl+F");
    type("meet");
    fireEvent.keyDown(window, { key: "F", ctrlKey: true, shiftKey: true });
    expect(field()).toHaveFocus();
    expect([(field() as HTMLInputElement).selectionStart, (field() as HTMLInputElement).selectionEnd]).toEqual([0, 4]);
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(field()).toHaveValue("");
    expect(field()).not.toHaveFocus();
  });

  it("filters the explorer at once, lists the vault's hits 180 ms after the last keystroke, and a hit opens its note", async () => {
    await renderWorkspace();
    for (const text of ["m", "me", "mee", "meet"]) {
      type(text);
      await wait(100);
    }
    // Only loaded bodies count: Plan's text is not read yet, so its row goes with Z's; the folders stay.
    expect(rowNames()).toEqual(["Work", "Meeting"]);
    expect(bridge.calls("search_notes")).toEqual([]);
    expect(header()).toBe("正在搜索…");
    await wait(SEARCH_DELAY_MS - 100);
    expect(bridge.calls("search_notes")).toEqual([{ query: "meet" }]);
    expect(header()).toBe("2 个结果");

    const hit = screen.getByRole("button", { name: /Work\/Plan/ });
    expect(hit).toHaveTextContent("meet at noon");
    expect(hit).toHaveTextContent("Work/Plan.md · 行 3");
    await click(hit);
    expect(title()).toBe("Plan");
    expect(field()).toHaveValue("");
    expect(document.querySelector(".search-results")).toBeNull();
  });

  it("never shows the hits of an older text that arrive late", async () => {
    const slow = deferred<SearchHit[]>();
    bridge.handlers.search_notes = ({ query }) => (query === "me" ? slow.promise : searchFiles(query));
    await renderWorkspace();
    type("me");
    await wait(SEARCH_DELAY_MS);
    type("zebra");
    await wait(SEARCH_DELAY_MS);
    expect(header()).toBe("1 个结果");
    await act(async () => slow.resolve([{ path: "old.md", title: "old", excerpt: "x", lineNumber: 1 }]));
    expect(header()).toBe("1 个结果");
    expect(screen.queryByText("old")).toBeNull();
  });

  it("shows a failed search in the error field and keeps the previous hits", async () => {
    await renderWorkspace();
    type("zebra");
    await wait(SEARCH_DELAY_MS);
    bridge.handlers.search_notes = () => Promise.reject("Vault 状态不可用");
    type("zebr");
    await wait(SEARCH_DELAY_MS);
    expect(document.querySelector(".vault-error")).toHaveTextContent("Vault 状态不可用");
    expect(header()).toBe("1 个结果");
  });

  it("shows no list and sends nothing for blanks, while the explorer filter takes them as typed", async () => {
    await renderWorkspace();
    type("   ");
    await wait(SEARCH_DELAY_MS * 2);
    expect(document.querySelector(".search-results")).toBeNull();
    expect(bridge.calls("search_notes")).toEqual([]);
    expect(rowNames()).toEqual(["Work"]);
  });

  it("searches again for the same text when another vault is opened", async () => {
    bridge.handlers["plugin:dialog|open"] = () => "/home/ann/Other";
    bridge.handlers.choose_vault = ({ path }) => ({ name: "Other", path });
    await renderWorkspace();
    type("zebra");
    await wait(SEARCH_DELAY_MS);
    await click(screen.getByRole("button", { name: "打开根目录" }));
    await wait(SEARCH_DELAY_MS);
    expect(bridge.calls("search_notes")).toEqual([{ query: "zebra" }, { query: "zebra" }]);
  });

  it("without a vault searches the notes in memory and sends nothing", async () => {
    bridge.handlers.restore_vault = () => null;
    await renderWorkspace();
    type("安静");
    await wait(SEARCH_DELAY_MS);
    expect(bridge.calls("search_notes")).toEqual([]);
    expect(header()).toBe("1 个结果");
    expect(screen.getByRole("button", { name: /Product ideas/ })).toHaveTextContent("Larkpen Notes/Product ideas.md · 行 4");
  });
});

describe("the left rail", () => {
  it("the new-note button creates a note in the note folder under a free name and opens it", async () => {
    await renderWorkspace();
    await click(screen.getByRole("button", { name: "新建笔记" }));
    await click(screen.getByRole("button", { name: "新建笔记" }));
    expect(bridge.calls("create_note").map((call) => call.desiredName)).toEqual(["未命名笔记", "未命名笔记"]);
    expect(vault.text("Larkpen Notes/未命名笔记.md")).toBe("---\n\ntags: []\n---\n\n# 未命名笔记\n\n");
    expect(document.querySelector(".statusbar-path")).toHaveTextContent("Larkpen Notes/未命名笔记 1.md");
    expect(document.querySelector(".save-state")).toHaveTextContent("已保存到 Vault");
  });

  it("without a vault the new-note button makes a note in memory and writes nothing", async () => {
    bridge.handlers.restore_vault = () => null;
    await renderWorkspace();
    await click(screen.getByRole("button", { name: "新建笔记" }));
    expect(title()).toBe("未命名笔记");
    expect(bridge.calls("create_note")).toEqual([]);
    expect(rowNames()[0]).toBe("未命名笔记");
  });

  it("a recent note opens from its row, and its delete button removes it after the confirmation", async () => {
    await renderWorkspace();
    await click(row("Meeting"));
    await click(screen.getByRole("button", { name: "最近打开" }));
    const recent = document.querySelector(".recent-list") as HTMLElement;
    await click(within(recent).getByRole("button", { name: /^Z/ }));
    expect(title()).toBe("Z");
    await click(within(recent).getByRole("button", { name: "删除 Meeting" }));
    expect(screen.getByRole("alertdialog")).toHaveTextContent("删除“Meeting.md”？这会从 Vault 中移除这个 Markdown 文件。");
    await click(screen.getByRole("button", { name: "删除" }));
    expect(vault.files.has("Meeting.md")).toBe(false);
    expect(title()).toBe("Z");
    expect(rowNames()).not.toContain("Meeting");
  });
});
