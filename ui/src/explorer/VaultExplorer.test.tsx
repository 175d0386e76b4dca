import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { VaultEntry } from "../api/types";
import type { NoteDocument } from "../model/note";
import { formatShortDate } from "../workspace/layout";
import { ENTRY_DRAG_TYPE, INDENT_PX, VaultExplorer, type VaultExplorerProps } from "./VaultExplorer";

const MAY_1 = new Date(2026, 4, 1, 12).getTime();

const folder = (path: string, updatedAt = 0): VaultEntry => ({
  path,
  name: path.slice(path.lastIndexOf("/") + 1),
  isDirectory: true,
  updatedAt,
});
const file = (path: string, updatedAt = MAY_1): VaultEntry => ({ ...folder(path, updatedAt), isDirectory: false });
const noteOf = (entry: VaultEntry): NoteDocument => ({
  path: entry.path,
  title: entry.name.replace(/\.md$/i, ""),
  kind: "note",
  updatedAt: entry.updatedAt,
  tags: [],
  content: "",
});

const entries = [
  folder("Larkpen Notes"),
  folder("Larkpen Notes/Daily"),
  file("Larkpen Notes/Daily/2026-05-01.md"),
  file("Larkpen Notes/Ideas.MD"),
  folder("Work"),
  folder("Work/Deep"),
  file("Work/Deep/x.md"),
  file("Work/Plan.md"),
  file("b.md"),
];
const allNotes = entries.filter((entry) => !entry.isDirectory).map(noteOf);

function renderExplorer(props: Partial<VaultExplorerProps> = {}) {
  const handlers = {
    open: vi.fn(),
    onOpenRoot: vi.fn(),
    onCreateFolder: vi.fn(),
    onRename: vi.fn(),
    onDelete: vi.fn(),
    onMove: vi.fn(),
  };
  const all: VaultExplorerProps = { notes: allNotes, entries, active: "Work/Plan.md", native: true, ...handlers, ...props };
  const view = render(<VaultExplorer {...all} />);
  const rerender = (next: Partial<VaultExplorerProps>) => view.rerender(<VaultExplorer {...all} {...next} />);
  return { ...handlers, rerender };
}

const row = (name: string) => screen.getByRole("treeitem", { name: new RegExp(`^${name}`) });
const rowNames = () => screen.queryAllByRole("treeitem").map((item) => item.querySelector(".tree-open")!.textContent);
const icons = (element: HTMLElement) =>
  [...element.querySelectorAll("svg")].map((svg) => svg.getAttribute("class")!.replace("lucide ", "").replace("lucide-", ""));
const tree = () => screen.getByRole("tree");
const button = (name: string) => screen.getByRole("button", { name });

describe("the tree", () => {
  it("shows the fixed folders open, nested rows indented, folders first, names without .md and short dates", () => {
    renderExplorer();
    expect(rowNames()).toEqual(["Larkpen Notes", "Daily", "2026-05-01", "Ideas", "Work", "b"]);
    expect(icons(row("Larkpen Notes"))).toEqual(["chevron-down", "folder-open"]);
    expect(icons(row("Work"))).toEqual(["chevron-right", "folder"]);
    expect(icons(row("b"))).toEqual(["file-text"]);
    const indent = (name: string) => parseFloat(row(name).style.paddingLeft);
    expect(indent("Daily") - indent("Larkpen Notes")).toBe(INDENT_PX);
    expect(indent("2026-05-01") - indent("Larkpen Notes")).toBe(2 * INDENT_PX);
    expect(within(row("b")).getByText(formatShortDate(MAY_1, "zh-CN"))).toBeInTheDocument();
  });

  it("opens and closes a folder on click, and selects it", () => {
    renderExplorer();
    fireEvent.click(row("Work"));
    expect(rowNames()).toEqual(["Larkpen Notes", "Daily", "2026-05-01", "Ideas", "Work", "Deep", "Plan", "b"]);
    expect(row("Work")).toHaveClass("tree-row", "selected");
    expect(row("Work")).toHaveAttribute("aria-expanded", "true");
    expect(icons(row("Work"))).toEqual(["chevron-down", "folder-open"]);
    fireEvent.keyDown(row("Work"), { key: "Enter" });
    expect(rowNames()).not.toContain("Plan");
  });

  it("marks the current note active and opens a clicked note", () => {
    const { open } = renderExplorer({ active: "b.md" });
    expect(row("b")).toHaveClass("tree-note", "active", "selected");
    fireEvent.click(row("Ideas"));
    expect(open).toHaveBeenCalledWith("Larkpen Notes/Ideas.MD");
    expect(row("Ideas")).toHaveClass("selected");
    expect(row("Ideas")).not.toHaveClass("active");
  });

  it("shows only the filtered notes while every folder stays", () => {
    renderExplorer({ notes: allNotes.filter((note) => note.path === "b.md") });
    expect(rowNames()).toEqual(["Larkpen Notes", "Daily", "Work", "b"]);
  });

  it("shows no placeholder note that is not an entry", () => {
    const placeholder = { ...noteOf(file("Larkpen Notes/未命名笔记.md")), content: "# 未命名笔记\n\n" };
    renderExplorer({ notes: [placeholder], entries: [folder("Larkpen Notes")], active: placeholder.path });
    expect(rowNames()).toEqual(["Larkpen Notes"]);
  });
});

describe("the selection", () => {
  it("follows the current note unless a folder is selected", () => {
    const { rerender } = renderExplorer({ active: "b.md" });
    rerender({ active: "Larkpen Notes/Ideas.MD" });
    expect(row("Ideas")).toHaveClass("selected");
    fireEvent.click(row("Work"));
    rerender({ active: "b.md" });
    expect(row("Work")).toHaveClass("selected");
    expect(row("b")).not.toHaveClass("selected");
  });
});

describe("the footer", () => {
  it("names the selected item and hands it to the four buttons", () => {
    const handlers = renderExplorer({ active: "Work/Plan.md" });
    const target = document.querySelector(".vault-explorer-target")!;
    expect(target).toHaveTextContent("Plan");
    expect(target).toHaveAttribute("title", "Work/Plan.md");

    fireEvent.click(button("新建文件夹"));
    fireEvent.click(button("重命名所选项"));
    fireEvent.click(button("删除所选项"));
    fireEvent.click(button("打开根目录"));
    expect(handlers.onCreateFolder).toHaveBeenLastCalledWith("Work");
    expect(handlers.onRename).toHaveBeenLastCalledWith("Work/Plan.md", false);
    expect(handlers.onDelete).toHaveBeenLastCalledWith("Work/Plan.md", false);
    expect(handlers.onOpenRoot).toHaveBeenCalledTimes(1);
    expect(button("删除所选项")).toHaveClass("danger");
    expect(button("删除所选项")).toHaveAttribute("title", "删除所选项");

    fireEvent.click(row("Work"));
    fireEvent.click(button("新建文件夹"));
    fireEvent.click(button("重命名所选项"));
    expect(handlers.onCreateFolder).toHaveBeenLastCalledWith("Work");
    expect(handlers.onRename).toHaveBeenLastCalledWith("Work", true);
    expect(target).toHaveTextContent("Work");

    fireEvent.click(row("b"));
    fireEvent.click(button("新建文件夹"));
    expect(handlers.onCreateFolder).toHaveBeenLastCalledWith("");
  });
});

describe("without a vault", () => {
  it("lists the notes flat in list order with title and date, and disables the footer", () => {
    const notes = [
      { ...noteOf(file("Larkpen Notes/Daily/2026-08-27.md")), title: "2026-08-27" },
      { ...noteOf(file("Larkpen Notes/Product ideas.md")), title: "Product ideas" },
    ];
    const { open, onCreateFolder } = renderExplorer({ native: false, notes, entries: [], active: notes[0]!.path });
    expect(rowNames()).toEqual(["2026-08-27", "Product ideas"]);
    expect(row("2026-08-27")).toHaveClass("active");
    expect(row("Product ideas")).toHaveAttribute("draggable", "false");
    fireEvent.click(row("Product ideas"));
    expect(open).toHaveBeenCalledWith("Larkpen Notes/Product ideas.md");
    for (const name of ["新建文件夹", "重命名所选项", "删除所选项", "打开根目录"]) expect(button(name)).toBeDisabled();
    fireEvent.click(button("新建文件夹"));
    expect(onCreateFolder).not.toHaveBeenCalled();
  });
});

/** A drag's data as the web view hands it to the page: what is set on it stays readable. */
function fakeTransfer() {
  const data = new Map<string, string>();
  return {
    data,
    effectAllowed: "uninitialized",
    setData: (type: string, value: string) => void data.set(type, value),
    getData: (type: string) => data.get(type) ?? "",
  };
}

const dragStart = (element: HTMLElement, transfer = fakeTransfer()) => fireEvent.dragStart(element, { dataTransfer: transfer });

describe("drag and drop", () => {
  // The web view cancels a drag that carries no data: the row puts its path on it, under a type of its own.
  it.each([
    ["a note", "b", "b.md"],
    ["a folder", "Work", "Work"],
  ])("a dragged %s carries its path as its own type, to be moved", (_what, name, path) => {
    renderExplorer();
    const transfer = fakeTransfer();
    dragStart(row(name), transfer);
    expect([...transfer.data]).toEqual([[ENTRY_DRAG_TYPE, path]]);
    expect(ENTRY_DRAG_TYPE).toBe("application/x-larkpen-entry");
    expect(transfer.effectAllowed).toBe("move");
  });

  it("moves a note onto a folder, showing the target while over it, and opens that folder", () => {
    const { onMove } = renderExplorer();
    dragStart(row("b"));
    expect(tree()).toHaveClass("root-drop");
    expect(fireEvent.dragOver(row("Work"))).toBe(false);
    expect(row("Work")).toHaveClass("drop-target");
    expect(tree()).not.toHaveClass("root-drop");
    fireEvent.drop(row("Work"));
    expect(onMove).toHaveBeenCalledWith("b.md", "Work");
    expect(row("Work")).not.toHaveClass("drop-target");
    expect(rowNames()).toContain("Deep");
  });

  it("moves a note to the root when dropped on the tree's empty area", () => {
    const { onMove } = renderExplorer();
    fireEvent.click(row("Work"));
    dragStart(row("Plan"));
    fireEvent.dragOver(row("Work"));
    expect(fireEvent.dragOver(tree())).toBe(false);
    expect(tree()).toHaveClass("root-drop");
    expect(row("Work")).not.toHaveClass("drop-target");
    fireEvent.drop(tree());
    expect(onMove).toHaveBeenCalledWith("Work/Plan.md", "");
    expect(tree()).not.toHaveClass("root-drop");
  });

  it("moves a folder into another folder", () => {
    const { onMove } = renderExplorer();
    dragStart(row("Work"));
    fireEvent.drop(row("Daily"));
    expect(onMove).toHaveBeenCalledWith("Work", "Larkpen Notes/Daily");
  });

  it.each<[string, (explorer: ReturnType<typeof renderExplorer>) => void]>([
    [
      "a folder dropped on itself",
      () => {
        dragStart(row("Work"));
        fireEvent.drop(row("Work"));
      },
    ],
    [
      "a drop on a note row, which takes none",
      () => {
        dragStart(row("b"));
        expect(fireEvent.dragOver(row("Ideas"))).toBe(true);
        fireEvent.drop(row("Ideas"));
        fireEvent.dragEnd(row("b"));
      },
    ],
    ["a drop with no explorer row dragged (files from outside)", () => fireEvent.drop(row("Work"))],
    [
      "a drag that ends without a drop",
      () => {
        dragStart(row("b"));
        fireEvent.dragOver(row("Work"));
        fireEvent.dragEnd(row("b"));
      },
    ],
  ])("moves nothing for %s and clears the drag", (_name, act) => {
    const explorer = renderExplorer();
    act(explorer);
    expect(explorer.onMove).not.toHaveBeenCalled();
    expect(tree()).not.toHaveClass("root-drop");
    expect(document.querySelector(".drop-target")).toBeNull();
  });
});
