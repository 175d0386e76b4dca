import { installBridge } from "../../test/mockBridge";
import { executeAgentTool, requireStringArg, vaultRelativePath } from "./toolExecutor";

const OUTSIDE = "Agent path must stay inside the active Vault";

describe("requireStringArg", () => {
  test.each([
    [{ path: " a.md " }, false, "a.md"],
    [{ path: "   " }, true, ""],
    [{ path: "" }, true, ""],
  ])("%j (empty allowed: %s) gives %j", (args, allowEmpty, value) => {
    expect(requireStringArg(args, "path", allowEmpty)).toBe(value);
  });

  test.each([[{ path: "" }], [{ path: "  \t" }], [{ path: 5 }], [{ path: null }], [{}]])("%j fails", (args) => {
    expect(() => requireStringArg(args, "path")).toThrow(new Error("Invalid path"));
  });

  test("a value that is no string fails even when empty is allowed", () => {
    expect(() => requireStringArg({ directory: 0 }, "directory", true)).toThrow("Invalid directory");
  });
});

describe("vaultRelativePath", () => {
  test.each([
    ["notes/a.md", "notes/a.md"],
    ["notes\\a.md", "notes/a.md"],
    ["C:\\notes\\a.md", "C:/notes/a.md"],
    ["a..b.md", "a..b.md"],
    [".hidden/a.md", ".hidden/a.md"],
  ])("%j gives %j", (path, expected) => {
    expect(vaultRelativePath(path)).toBe(expected);
  });

  test.each(["", "/etc/passwd", "\\server\\share", "../a.md", "notes/../../a.md", "notes\\..\\a.md", "./a.md", "notes/./a.md", "notes/.."])(
    "%j is refused",
    (path) => {
      expect(() => vaultRelativePath(path)).toThrow(new Error(OUTSIDE));
    },
  );
});

describe("executeAgentTool", () => {
  const entries = [
    { path: "Larkpen Notes", name: "Larkpen Notes", isDirectory: true, updatedAt: 1 },
    { path: "Larkpen Notes/a.md", name: "a.md", isDirectory: false, updatedAt: 2 },
    { path: "Larkpen Notes/sub", name: "sub", isDirectory: true, updatedAt: 3 },
    { path: "Larkpen Notes/sub/b.md", name: "b.md", isDirectory: false, updatedAt: 4 },
    { path: "Larkpen Notes2/c.md", name: "c.md", isDirectory: false, updatedAt: 5 },
    { path: "top.md", name: "top.md", isDirectory: false, updatedAt: 6 },
  ];
  const paths = (list: { path: string }[]) => list.map((entry) => entry.path);

  test("read_note reads the checked path, with blanks trimmed and backslashes as slashes", async () => {
    const bridge = installBridge({ read_note: (args) => `text of ${args.path as string}` });
    await expect(executeAgentTool({ name: "read_note", arguments: { path: "  Larkpen Notes\\a.md " } })).resolves.toEqual({
      status: "completed",
      tool: "read_note",
      output: { path: "Larkpen Notes/a.md", content: "text of Larkpen Notes/a.md" },
    });
    expect(bridge.calls("read_note")).toEqual([{ path: "Larkpen Notes/a.md" }]);
  });

  test.each([
    [{ path: "  " }, "Invalid path"],
    [{ path: "../x.md" }, OUTSIDE],
  ])("read_note with %j fails with %s before any call", async (args, message) => {
    const bridge = installBridge();
    await expect(executeAgentTool({ name: "read_note", arguments: args })).rejects.toThrow(message);
    expect(bridge.invoke).not.toHaveBeenCalled();
  });

  test("a vault command's error passes through unchanged", async () => {
    installBridge({
      read_note: () => {
        throw "笔记不存在";
      },
    });
    await expect(executeAgentTool({ name: "read_note", arguments: { path: "x.md" } })).rejects.toBe("笔记不存在");
  });

  test("search_notes searches the trimmed query", async () => {
    const hit = { path: "top.md", title: "top", excerpt: "x", lineNumber: 1 };
    const bridge = installBridge({ search_notes: () => [hit] });
    await expect(executeAgentTool({ name: "search_notes", arguments: { query: " x " } })).resolves.toEqual({
      status: "completed",
      tool: "search_notes",
      output: [hit],
    });
    expect(bridge.calls("search_notes")).toEqual([{ query: "x" }]);
  });

  test.each([
    ["", ["Larkpen Notes", "top.md"]],
    ["/", ["Larkpen Notes", "top.md"]],
    ["Larkpen Notes", ["Larkpen Notes/a.md", "Larkpen Notes/sub"]],
    ["/Larkpen Notes/", ["Larkpen Notes/a.md", "Larkpen Notes/sub"]],
    ["Larkpen Notes\\sub", ["Larkpen Notes/sub/b.md"]],
    ["Larkpen Notes/sub\\", ["Larkpen Notes/sub/b.md"]],
    ["missing", []],
  ])("list_files of %j lists the direct children %j", async (directory, expected) => {
    installBridge({ list_entries: () => entries });
    const result = await executeAgentTool({ name: "list_files", arguments: { directory } });
    expect(result.status).toBe("completed");
    expect(paths((result as { output: { path: string }[] }).output)).toEqual(expected);
  });

  test.each([["../secret"], ["\\root"], ["a/../../b"]])("list_files of %j is refused", async (directory) => {
    installBridge({ list_entries: () => entries });
    await expect(executeAgentTool({ name: "list_files", arguments: { directory } })).rejects.toThrow(OUTSIDE);
  });

  test.each(["  \n ", "\n\n## Added\nnew line\n"])("a write of %j is only proposed, its content as given", async (content) => {
    const bridge = installBridge();
    await expect(
      executeAgentTool({ name: "write_note", arguments: { path: " notes\\n.md ", content, mode: "append" } }),
    ).resolves.toEqual({ status: "approval_required", tool: "write_note", target: "notes/n.md", mode: "append", content });
    expect(bridge.invoke).not.toHaveBeenCalled();
  });

  test.each([
    [{ path: "n.md", content: "x", mode: "move" }, "Invalid write mode"],
    [{ path: "n.md", content: "x" }, "Invalid write mode"],
    [{ path: "n.md", mode: "create" }, "Invalid content"],
    [{ path: "/n.md", content: "x", mode: "create" }, OUTSIDE],
  ])("a write of %j fails with %s", async (args, message) => {
    installBridge();
    await expect(executeAgentTool({ name: "write_note", arguments: args })).rejects.toThrow(message);
  });
});
