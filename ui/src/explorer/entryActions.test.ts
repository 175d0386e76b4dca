import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { vaultApi } from "../api/vault";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";
import type { NoteDocument } from "../model/note";
import { installBridge, type MockBridge } from "../test/mockBridge";
import { entryActions, type EntryHost } from "./entryActions";
import { checkEntryName } from "./entryNames";

const vault = { name: "notes", path: "/home/u/notes" };
const settings = { untitledFormat: "未命名笔记", noteDirectory: "Larkpen Notes", frontmatter: false };

/** A host whose every step lands in one log, beside the commands sent over the bridge. */
function setup(options: { current?: string; vaultOpen?: boolean; answer?: string | null; confirmed?: boolean } = {}) {
  const log: string[] = [];
  const bridge: MockBridge = installBridge({
    create_directory: ({ path }) => (log.push(`create_directory ${path}`), null),
    rename_entry: ({ path, newName }) => {
      log.push(`rename_entry ${path} -> ${newName}`);
      const slash = String(path).lastIndexOf("/");
      return slash >= 0 ? `${String(path).slice(0, slash)}/${newName}` : newName;
    },
    move_entry: ({ path, targetDirectory }) => {
      log.push(`move_entry ${path} -> ${targetDirectory}`);
      const name = String(path).slice(String(path).lastIndexOf("/") + 1);
      return targetDirectory ? `${targetDirectory}/${name}` : name;
    },
    delete_entry: ({ path }) => (log.push(`delete_entry ${path}`), null),
    create_note: ({ directory, desiredName }) => (log.push(`create_note ${directory} ${desiredName}`), `${directory}/${desiredName}.md`),
  });
  const prompts: PromptRequest[] = [];
  const confirms: ConfirmRequest[] = [];
  const notes: NoteDocument[] = [];
  const host: EntryHost = {
    api: vaultApi,
    vault: () => (options.vaultOpen === false ? null : vault),
    currentPath: () => options.current ?? "Work/Plan.md",
    changeEntries: async (operation, changes) => {
      log.push("flushAll");
      const result = await operation();
      for (const { from, to } of changes(result)) log.push(`follow ${from} -> ${to ?? "removed"}`);
      return result;
    },
    createNote: (directory, name, content) => vaultApi.createNote(directory, name, content),
    reloadVault: async (path) => void log.push(`reloadVault ${path}`),
    followRename: (path, oldName, newName) => void log.push(`followRename ${path}: ${oldName} -> ${newName}`),
    prompt: async (request) => (prompts.push(request), options.answer === undefined ? null : options.answer),
    confirm: async (request) => (confirms.push(request), options.confirmed ?? true),
    showError: (text) => void log.push(`error ${text}`),
    settings: () => settings,
    notes: () => notes,
    addLocalNote: (note) => {
      notes.unshift(note);
      log.push(`addLocalNote ${note.path}`);
    },
    focusEditor: () => void log.push("focusEditor"),
    now: () => new Date(2026, 4, 1, 9, 30).getTime(),
  };
  return { log, bridge, prompts, confirms, notes, actions: entryActions(host) };
}

describe("new folder", () => {
  it.each<[string, string, string]>([
    ["Work", "将在“Work”中创建文件夹。", "create_directory Work/Drafts"],
    ["", "将在 Vault 根目录中创建文件夹。", "create_directory Drafts"],
  ])("in %j asks, creates and reloads with the current note", async (parent, message, command) => {
    const { log, prompts, actions } = setup({ answer: "Drafts" });
    await actions.createVaultFolder(parent);
    expect(prompts[0]).toMatchObject({
      title: "新建文件夹",
      message,
      label: "文件夹名称",
      placeholder: "未命名文件夹",
      confirmLabel: "创建",
      validate: checkEntryName,
    });
    expect(log).toEqual(["flushAll", command, "reloadVault Work/Plan.md"]);
  });

  it("shows the back end's refusal and reloads nothing", async () => {
    const { log, bridge, actions } = setup({ answer: "Drafts" });
    bridge.handlers.create_directory = () => {
      throw "父目录不存在";
    };
    await actions.createVaultFolder("Gone");
    expect(log).toEqual(["flushAll", "error 父目录不存在"]);
  });
});

describe("rename", () => {
  it.each<[string, string, boolean, string, string[]]>([
    [
      "a note gets .md added",
      "Plan.md",
      false,
      "Roadmap",
      ["flushAll", "rename_entry Plan.md -> Roadmap.md", "follow Plan.md -> Roadmap.md", "reloadVault Work/Plan.md", "followRename Roadmap.md: Plan -> Roadmap"],
    ],
    [
      "a note keeps an extension in any letter case",
      "Plan.md",
      false,
      "Roadmap.MD",
      [
        "flushAll",
        "rename_entry Plan.md -> Roadmap.MD",
        "follow Plan.md -> Roadmap.MD",
        "reloadVault Work/Plan.md",
        "followRename Roadmap.MD: Plan -> Roadmap",
      ],
    ],
    [
      "the open note reopens under its new name, and its title may follow",
      "Work/Plan.md",
      false,
      "Roadmap",
      [
        "flushAll",
        "rename_entry Work/Plan.md -> Roadmap.md",
        "follow Work/Plan.md -> Work/Roadmap.md",
        "reloadVault Work/Roadmap.md",
        "followRename Work/Roadmap.md: Plan -> Roadmap",
      ],
    ],
    [
      "a folder holding the open note keeps it open at its new path",
      "Work",
      true,
      "Jobs",
      ["flushAll", "rename_entry Work -> Jobs", "follow Work -> Jobs", "reloadVault Jobs/Plan.md"],
    ],
  ])("%s", async (_name, path, isFolder, answer, expected) => {
    const { log, actions } = setup({ answer });
    await actions.renameVaultItem(path, isFolder);
    expect(log).toEqual(expected);
  });

  it.each<[string, string, boolean]>([
    ["a folder prompt", "Work", true],
    ["a note prompt, with its extension", "Work/Plan.md", false],
  ])("%s starts from the last segment", async (_name, path, isFolder) => {
    const { prompts, actions } = setup();
    await actions.renameVaultItem(path, isFolder);
    expect(prompts[0]).toMatchObject({
      title: isFolder ? "重命名文件夹" : "重命名笔记",
      message: path,
      label: "新名称",
      initialValue: path.slice(path.lastIndexOf("/") + 1),
      confirmLabel: "重命名",
      validate: checkEntryName,
    });
  });

  it.each<[string, string | null]>([
    ["cancelled", null],
    ["the same name", "Plan.md"],
    ["the same note name without its extension", "Plan"],
  ])("does nothing when %s", async (_name, answer) => {
    const { log, bridge, actions } = setup({ answer });
    await actions.renameVaultItem("Work/Plan.md", false);
    expect(log).toEqual([]);
    expect(bridge.invoke).not.toHaveBeenCalled();
  });

  it("shows a refusal after writing the pending edits, and reloads nothing", async () => {
    const { log, bridge, actions } = setup({ answer: "Taken" });
    bridge.handlers.rename_entry = () => {
      throw "同名文件或文件夹已经存在";
    };
    await actions.renameVaultItem("Work", true);
    expect(log).toEqual(["flushAll", "error 同名文件或文件夹已经存在"]);
  });
});

describe("delete", () => {
  it.each<[string, boolean, Partial<ConfirmRequest>]>([
    [
      "Work",
      true,
      { title: "删除文件夹及其内容？", message: "删除“Work”以及其中的全部文件和子目录？此操作无法撤销。" },
    ],
    ["Work/Plan.md", false, { title: "删除笔记？", message: "删除“Plan.md”？这会从 Vault 中移除这个 Markdown 文件。" }],
  ])("of %j asks with the danger style, then writes, deletes and reloads", async (path, isFolder, request) => {
    const { log, confirms, actions } = setup();
    await actions.deleteVaultItem(path, isFolder);
    expect(confirms[0]).toEqual({ ...request, detail: path, confirmLabel: "删除", danger: true });
    expect(log).toEqual(["flushAll", `delete_entry ${path}`, `follow ${path} -> removed`, "reloadVault Work/Plan.md"]);
  });

  it("takes a note when the folder flag is left out", async () => {
    const { confirms, actions } = setup({ confirmed: false });
    await actions.deleteVaultItem("a.md");
    expect(confirms[0]!.title).toBe("删除笔记？");
  });

  it("does nothing when declined", async () => {
    const { log, bridge, actions } = setup({ confirmed: false });
    await actions.deleteVaultItem("Work/Plan.md");
    expect(log).toEqual([]);
    expect(bridge.invoke).not.toHaveBeenCalled();
  });

  it("shows a failure and reloads nothing", async () => {
    const { log, bridge, actions } = setup();
    bridge.handlers.delete_entry = () => {
      throw "目标不存在";
    };
    await actions.deleteVaultItem("Work/Plan.md");
    expect(log).toEqual(["flushAll", "error 目标不存在"]);
  });
});

describe("move", () => {
  it.each<[string, string, string, string, string]>([
    ["the open note to the root", "Work/Plan.md", "", "Plan.md", "reloadVault Plan.md"],
    ["a folder holding the open note", "Work", "Archive", "Archive/Work", "reloadVault Archive/Work/Plan.md"],
    ["another note", "Other.md", "Work", "Work/Other.md", "reloadVault Work/Plan.md"],
  ])("of %s reloads with the right note", async (_name, path, target, moved, reload) => {
    const { log, actions } = setup();
    await actions.moveVaultItem(path, target);
    expect(log).toEqual(["flushAll", `move_entry ${path} -> ${target}`, `follow ${path} -> ${moved}`, reload]);
  });

  it.each(["目标目录中已存在同名项目", "不能把文件夹移动到自身内部"])("shows the refusal %j and reloads nothing", async (refusal) => {
    const { log, bridge, actions } = setup();
    bridge.handlers.move_entry = () => {
      throw refusal;
    };
    await actions.moveVaultItem("Work/Plan.md", "Work");
    expect(log).toEqual(["flushAll", `error ${refusal}`]);
  });
});

describe("without a vault", () => {
  it("new folder, rename, delete and move ask nothing and send nothing", async () => {
    const { log, bridge, prompts, confirms, actions } = setup({ vaultOpen: false, answer: "x" });
    await actions.createVaultFolder("");
    await actions.renameVaultItem("a.md", false);
    await actions.deleteVaultItem("a.md");
    await actions.moveVaultItem("a.md", "b");
    expect([log, prompts, confirms]).toEqual([[], [], []]);
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});

describe("new note", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("in a vault is created by the back end in the note folder, then opened and focused", async () => {
    const { log, bridge, actions } = setup();
    await actions.createNewNote("note");
    expect(bridge.calls("create_note")).toEqual([
      { directory: "Larkpen Notes", desiredName: "未命名笔记", content: "# 未命名笔记\n\n" },
    ]);
    expect(log).toEqual(["create_note Larkpen Notes 未命名笔记", "reloadVault Larkpen Notes/未命名笔记.md", "focusEditor"]);
  });

  it("in a vault reports a failure in the error field and opens nothing", async () => {
    const { log, bridge, actions } = setup();
    bridge.handlers.create_note = () => {
      throw "无法生成唯一的笔记文件名";
    };
    await actions.createNewNote("note");
    expect(log).toEqual(["error 无法生成唯一的笔记文件名"]);
  });

  it("without a vault is made in memory first in the list, and focused after the current event", async () => {
    const { log, bridge, notes, actions } = setup({ vaultOpen: false });
    await actions.createNewNote("note");
    expect(log).toEqual(["addLocalNote Larkpen Notes/未命名笔记.md"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(log.at(-1)).toBe("focusEditor");
    expect(notes[0]).toMatchObject({ title: "未命名笔记", content: "# 未命名笔记\n\n", kind: "note", tags: [] });
    expect(bridge.invoke).not.toHaveBeenCalled();
  });

  it("without a vault gives a second note of one title its own path", async () => {
    const { notes, actions } = setup({ vaultOpen: false });
    await actions.createNewNote("note");
    await actions.createNewNote("note");
    expect(new Set(notes.map((note) => note.path)).size).toBe(2);
  });
});
