import { describe, expect, it } from "vitest";
import type { VaultEntry } from "../api/types";
import { buildEntryTree, visibleRows, type EntryTreeNode } from "./entryTree";

const folder = (path: string, updatedAt = 0): VaultEntry => ({
  path,
  name: path.slice(path.lastIndexOf("/") + 1),
  isDirectory: true,
  updatedAt,
});
const note = (path: string, updatedAt = 0): VaultEntry => ({ ...folder(path, updatedAt), isDirectory: false });

/** The tree as nested paths: a folder is [path, children], a note its path. */
type Shape = string | [string, Shape[]];
const shape = (nodes: readonly EntryTreeNode[]): Shape[] =>
  nodes.map((node) => (node.isDirectory ? [node.path, shape(node.children)] : node.path));

describe("buildEntryTree", () => {
  it.each<[string, VaultEntry[], Shape[]]>([
    [
      "nests by parent path, folders first at every level",
      [folder("A"), note("A/x.md"), note("b.md"), folder("A/B")],
      [["A", [["A/B", []], "A/x.md"]], "b.md"],
    ],
    ["puts an entry whose folder is not listed at the top level", [note("gone/x.md"), note("y.md", 5)], ["y.md", "gone/x.md"]],
    ["puts an entry below a file at the top level", [note("n.md"), note("n.md/x.md")], ["n.md", "n.md/x.md"]],
    ["orders folders newest first", [folder("old", 1), folder("new", 9), folder("mid", 5)], [["new", []], ["mid", []], ["old", []]]],
    ["orders notes newest first", [note("a.md", 1), note("b.md", 3)], ["b.md", "a.md"]],
    [
      "puts a folder before a newer note",
      [note("fresh.md", 99), folder("stale", 1)],
      [["stale", []], "fresh.md"],
    ],
    [
      "orders equal times by name in locale order, not by code unit",
      [note("Banana.md"), note("apple.md"), note("cherry.md")],
      ["apple.md", "Banana.md", "cherry.md"],
    ],
    [
      "sorts children lists too",
      [folder("F"), note("F/a.md", 1), note("F/b.md", 2), folder("F/G", 0)],
      [["F", [["F/G", []], "F/b.md", "F/a.md"]]],
    ],
    ["keeps the first of two entries with one path", [note("a.md", 1), note("a.md", 2)], ["a.md"]],
    ["gives nothing for an empty listing", [], []],
  ])("%s", (_name, entries, expected) => {
    expect(shape(buildEntryTree(entries))).toEqual(expected);
  });

  it("keeps every field of the entry on its node", () => {
    const [node] = buildEntryTree([note("A.md", 7)]);
    expect(node).toEqual({ path: "A.md", name: "A.md", isDirectory: false, updatedAt: 7, children: [] });
  });
});

describe("visibleRows", () => {
  const tree = buildEntryTree([folder("A"), folder("A/B"), note("A/B/c.md"), note("A/d.md"), note("e.md"), folder("F")]);
  const everyNote = ["A/B/c.md", "A/d.md", "e.md"];

  it.each<[string, string[], string[], [string, number][]]>([
    ["shows only the top level when nothing is open", [], everyNote, [["A", 0], ["F", 0], ["e.md", 0]]],
    [
      "shows an open folder's children one level deeper",
      ["A"],
      everyNote,
      [["A", 0], ["A/B", 1], ["A/d.md", 1], ["F", 0], ["e.md", 0]],
    ],
    [
      "shows grandchildren only below open folders",
      ["A", "A/B"],
      everyNote,
      [["A", 0], ["A/B", 1], ["A/B/c.md", 2], ["A/d.md", 1], ["F", 0], ["e.md", 0]],
    ],
    ["hides an open folder's content inside a closed one", ["A/B"], everyNote, [["A", 0], ["F", 0], ["e.md", 0]]],
    [
      "shows only the notes that are shown, and every folder",
      ["A", "A/B"],
      ["A/d.md"],
      [["A", 0], ["A/B", 1], ["A/d.md", 1], ["F", 0]],
    ],
    ["shows a note list's note that is no entry nowhere", ["A"], ["placeholder.md"], [["A", 0], ["A/B", 1], ["F", 0]]],
  ])("%s", (_name, expanded, shown, rows) => {
    expect(visibleRows(tree, new Set(expanded), new Set(shown)).map(({ node, depth }) => [node.path, depth])).toEqual(rows);
  });
});
