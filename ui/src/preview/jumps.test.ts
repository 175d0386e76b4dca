import type { SearchHit } from "../api/types";
import { bodyLineOfHit, jumpToHeading, openSearchHit, type SearchHitDeps } from "./jumps";

describe("bodyLineOfHit", () => {
  const daily = "# 2026-08-27\n\n## 09:00\n\nfirst\n\n## 13:30\n\nsecond\nthird";
  test.each([
    // [file text, kind, line of the hit in the file, line in the editor]
    ["# T\n\nbody1\nbody2", "note", 4, 2],
    ["# T\n\nbody1\nbody2", "note", 3, 1],
    ["# T\n\nbody1\nbody2", "note", 1, 1],
    ["# T\n\nbody1\nbody2", "note", 2, 1],
    ["---\ntags: [a]\n---\n\n# T\n\nb1\nb2", "note", 8, 2],
    ["---\ntags: [a]\n---\n\n# T\n\nb1\nb2", "note", 2, 1],
    ["---\ntags:\n  - a\n  - b\n---\n# T\nb", "note", 7, 1],
    ["# T\nbody", "note", 2, 1],
    ["\n\n# T\nb\nc", "note", 5, 2],
    ["# T\r\n\r\nb1\r\nb2", "note", 4, 2],
    ["# x\n\nx", "note", 3, 1],
    ["intro\n# Title\nx", "note", 3, 3],
    ["# T\n", "note", 5, 1],
    [daily, "daily", 10, 2],
    [daily, "daily", 5, 1],
    [daily, "note", 5, 3],
  ] as const)("%j (%s) line %d is editor line %d", (text, kind, line, editorLine) => {
    expect(bodyLineOfHit(text, kind, line)).toBe(editorLine);
  });
});

describe("editor jumps", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const editorStub = () => ({ reveal: vi.fn(), revealLine: vi.fn() });

  test("an outline entry leaves the preview mode, then reveals its heading after the event", () => {
    const editor = editorStub();
    const setViewMode = vi.fn();
    jumpToHeading({ offset: 42 }, { viewMode: "preview", setViewMode, editor: () => editor });
    expect(setViewMode).toHaveBeenCalledWith("edit");
    expect(editor.reveal).not.toHaveBeenCalled();
    vi.runAllTimers();
    expect(editor.reveal).toHaveBeenCalledWith(42);

    jumpToHeading({ offset: 1 }, { viewMode: "split", setViewMode, editor: () => editor });
    expect(setViewMode).toHaveBeenCalledTimes(1);
  });

  const hit: SearchHit = { path: "Plans.md", title: "Plans", excerpt: "b2", lineNumber: 4 };

  function hitDeps(overrides: Partial<SearchHitDeps>) {
    const editor = editorStub();
    const order: string[] = [];
    let current = "Other.md";
    const deps: SearchHitDeps = {
      viewMode: "preview",
      setViewMode: () => order.push("edit"),
      editor: () => editor,
      openNote: async (path) => {
        order.push(`open ${path}`);
        current = path;
      },
      currentPath: () => current,
      clearSearch: () => order.push("clear"),
      kindOf: () => "note",
      ...overrides,
    };
    return { deps, editor, order };
  }

  test.each([
    ["the file's text shifts the line", { readFile: async () => "# Plans\n\nb1\nb2" }, 2],
    ["hits on notes in memory keep their line", {}, 4],
    ["an unreadable file keeps the line", { readFile: () => Promise.reject(new Error("gone")) }, 4],
  ])("a search hit: %s", async (_, overrides, line) => {
    const { deps, editor, order } = hitDeps(overrides);
    await openSearchHit(hit, deps);
    expect(order).toEqual(["edit", "open Plans.md", "clear"]);
    expect(editor.revealLine).not.toHaveBeenCalled();
    vi.runAllTimers();
    expect(editor.revealLine).toHaveBeenCalledExactlyOnceWith(line);
  });

  test("a hit whose note did not open leaves the cursor alone", async () => {
    const { deps, editor, order } = hitDeps({ openNote: async () => {}, readFile: async () => "# Plans\n\nb1\nb2" });
    await openSearchHit(hit, deps);
    vi.runAllTimers();
    expect(order).toEqual(["edit", "clear"]);
    expect(editor.revealLine).not.toHaveBeenCalled();
  });
});
