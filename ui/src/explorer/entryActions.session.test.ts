// The entry actions on the real vault session: pending edits, refusals and
// the note that stays open, with the session's in-memory back end for notes
// and the bridge for the entry commands.

import { describe, expect, it } from "vitest";
import { vaultApi } from "../api/vault";
import { installBridge } from "../test/mockBridge";
import { MemoryVault } from "../vault-session/memoryVault";
import { sampleNotes } from "../vault-session/samples";
import { VaultSession } from "../vault-session/session";
import { entryActions, type EntryHost } from "./entryActions";

const settings = {
  autosaveDelay: 500,
  dailyDirectory: "Daily",
  noteDirectory: "Notes",
  untitledFormat: "未命名笔记",
  frontmatter: false,
};

/** Re-keys every file at or below `from` to `to`, as a rename or move on disk does. */
function relocate(vault: MemoryVault, from: string, to: string): void {
  const taken = [...vault.files.keys()].some((path) => path === to || path.startsWith(`${to}/`));
  if (taken) throw "同名文件或文件夹已经存在";
  for (const [path, file] of [...vault.files]) {
    if (path !== from && !path.startsWith(`${from}/`)) continue;
    vault.files.delete(path);
    vault.files.set(to + path.slice(from.length), file);
  }
}

async function setup(answer: string | null = null) {
  const vault = new MemoryVault({
    "Work/Plan.md": "# Plan\n\ndisk text\n",
    "Work/Jobs.md": "# Jobs\n\nx\n",
    "Archive/Plan.md": "# Plan\n\nolder\n",
    "Z.md": "# Z\n\nnewest\n",
  });
  const session = new VaultSession(
    {
      api: vault.api,
      settings: () => settings,
      confirm: async () => true,
      prompt: async () => null,
      storage: null,
      subscribeClose: async () => async () => {},
    },
    sampleNotes(0),
  );
  await session.loadVault(vault.vault, "Work/Plan.md");

  const onDisk: string[] = [];
  const bridge = installBridge({
    rename_entry: ({ path, newName }) => {
      const from = String(path);
      const to = `${from.slice(0, from.lastIndexOf("/") + 1)}${String(newName)}`;
      relocate(vault, from, to);
      return to;
    },
    move_entry: ({ path, targetDirectory }) => {
      const from = String(path);
      const target = String(targetDirectory);
      const to = `${target ? `${target}/` : ""}${from.slice(from.lastIndexOf("/") + 1)}`;
      if (vault.files.has(to)) throw "目标目录中已存在同名项目";
      relocate(vault, from, to);
      return to;
    },
    delete_entry: ({ path }) => {
      onDisk.push(vault.text(String(path)) ?? "");
      vault.files.delete(String(path));
      return null;
    },
  });

  const errors: string[] = [];
  const host: EntryHost = {
    api: vaultApi,
    vault: () => session.getState().vault,
    currentPath: () => session.currentNote()?.path ?? "",
    flushAll: () => session.flushAll(),
    reloadVault: (path) => session.reloadVault(path),
    confirm: async () => true,
    prompt: async () => answer,
    showError: (text) => void errors.push(text),
    settings: () => settings,
    notes: () => session.getState().notes,
    setSaveState: () => {},
    addLocalNote: () => {},
    focusEditor: () => {},
  };
  const current = () => session.currentNote()!;
  /** What the explorer and the editor show. */
  const view = () => ({
    activePath: session.getState().activePath,
    content: current().content,
    notes: session.getState().notes.map((note) => note.path),
    entries: session.getState().entries.map((entry) => entry.path),
  });
  return { vault, session, bridge, errors, onDisk, current, view, actions: entryActions(host) };
}

describe("entry actions on the vault session", () => {
  it("renaming the folder of the open note writes the waiting edit first and keeps editing it at its new path", async () => {
    const { vault, session, errors, current, actions } = await setup("Jobs folder");
    session.editContent("typed just now");

    await actions.renameVaultItem("Work", true);

    expect(errors).toEqual([]);
    expect(current().path).toBe("Jobs folder/Plan.md");
    expect(current().content).toBe("typed just now");
    expect(vault.text("Jobs folder/Plan.md")).toBe("# Plan\n\ntyped just now\n");
    expect(vault.text("Work/Plan.md")).toBeUndefined();
    session.editContent("and more");
    await session.flushAll();
    expect(vault.text("Jobs folder/Plan.md")).toBe("# Plan\n\nand more\n");
    expect(vault.files.has("Work/Plan.md")).toBe(false);
  });

  it.each<[string, (actions: Awaited<ReturnType<typeof setup>>["actions"]) => Promise<void>, string]>([
    ["a rename onto a taken name", (actions) => actions.renameVaultItem("Work/Plan.md", false), "同名文件或文件夹已经存在"],
    ["a move into a folder holding that name", (actions) => actions.moveVaultItem("Work/Plan.md", "Archive"), "目标目录中已存在同名项目"],
  ])("%s leaves the tree and the open note as they were", async (_name, act, refusal) => {
    const { vault, session, errors, view, actions } = await setup("Jobs.md");
    session.editContent("typed just now");
    await session.flushAll();
    const before = view();
    const loads = vault.callsOf("list").length;

    await act(actions);

    expect(errors).toEqual([refusal]);
    expect(view()).toEqual(before);
    expect(vault.callsOf("list")).toHaveLength(loads);
    expect(vault.text("Work/Plan.md")).toBe("# Plan\n\ntyped just now\n");
  });

  it("deleting the open note with an edit waiting writes the edit first; a failed delete keeps the note open with its text", async () => {
    const { vault, session, bridge, errors, onDisk, view, actions } = await setup();
    bridge.handlers.delete_entry = () => {
      onDisk.push(vault.text("Work/Plan.md") ?? "");
      throw "Permission denied (os error 13)";
    };
    session.editContent("typed just now");

    await actions.deleteVaultItem("Work/Plan.md");

    expect(onDisk).toEqual(["# Plan\n\ntyped just now\n"]);
    expect(errors).toEqual(["Permission denied (os error 13)"]);
    expect(view()).toMatchObject({ activePath: "Work/Plan.md", content: "typed just now" });
    expect(session.hasPending()).toBe(false);
  });

  it("deleting the open note reloads the vault and opens the first note of the list", async () => {
    const { onDisk, current, view, actions } = await setup();
    await actions.deleteVaultItem("Work/Plan.md");
    expect(onDisk).toEqual(["# Plan\n\ndisk text\n"]);
    expect(current().path).toBe("Z.md");
    expect(view().notes).not.toContain("Work/Plan.md");
  });
});
