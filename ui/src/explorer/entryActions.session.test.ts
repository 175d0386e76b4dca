// The entry actions on the real vault session and the in-memory vault:
// pending edits written first, writes in flight waited for, the note that
// stays open, edits and conflicts that follow a moved note, and refusals that
// leave everything as it was.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { idle, setup as sessionSetup } from "../test/sessionFixture";
import { entryHost } from "./explorerFeature";
import { entryActions } from "./entryActions";

const newNoteSettings = { untitledFormat: "未命名笔记", noteDirectory: "Notes", frontmatter: false };

const files = {
  "Work/Plan.md": "# Plan\n\ndisk text\n",
  "Work/Jobs.md": "# Jobs\n\nx\n",
  "Archive/Plan.md": "# Plan\n\nolder\n",
  "Z.md": "# Z\n\nnewest\n",
};

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

/** The entry actions of a page on the in-memory vault, its entry commands included. */
function actionsOf(page: ReturnType<typeof sessionSetup>) {
  const host = entryHost(
    {
      session: page.session,
      settings: { getState: () => newNoteSettings, subscribe: () => () => {} },
      errors: page.errors,
      search: { getState: () => "", subscribe: () => () => {} },
      editor: { current: null },
      confirm: page.confirm,
      prompt: page.prompt,
    },
    page.vault.entryApi,
  );
  return entryActions(host);
}

/** A page with Work/Plan.md open; `answer` is what every prompt answers. */
async function setup(answer: string | null = null) {
  const page = sessionSetup(files);
  page.prompt.mockImplementation(async () => answer);
  await page.open("Work/Plan.md");
  const current = () => page.session.currentNote()!;
  /** What the explorer and the editor show. */
  const view = () => ({
    activePath: page.state().activePath,
    content: current().content,
    readOnly: page.state().readOnly,
    notes: page.state().notes.map((note) => note.path),
    entries: page.state().entries.map((entry) => entry.path),
  });
  /** Runs an action to its end, with every timer and answer it waits for. */
  const settle = async (action: Promise<void>) => {
    await idle();
    await action;
    await idle();
  };
  return { ...page, current, view, settle, actions: actionsOf(page) };
}

describe("renames and moves keep the open note", () => {
  // The title heading named the note as it was: renaming the note itself gives it the new name.
  it.each<[string, (actions: Awaited<ReturnType<typeof setup>>["actions"]) => Promise<void>, string | null, string, string]>([
    ["renaming the folder that holds it", (actions) => actions.renameVaultItem("Work", true), "Jobs folder", "Jobs folder/Plan.md", "Plan"],
    ["renaming the note itself", (actions) => actions.renameVaultItem("Work/Plan.md", false), "Roadmap", "Work/Roadmap.md", "Roadmap"],
    ["moving the folder that holds it", (actions) => actions.moveVaultItem("Work", "Archive"), null, "Archive/Work/Plan.md", "Plan"],
    ["moving the note to the root", (actions) => actions.moveVaultItem("Work/Plan.md", ""), null, "Plan.md", "Plan"],
  ])("%s writes the waiting edit first and keeps editing it at its new path", async (_name, act, answer, moved, title) => {
    const { vault, settle, typeAtEnd, pause, current, state, actions } = await setup(answer);
    typeAtEnd(" typed");

    await settle(act(actions));

    expect(state().errorText).toBe("");
    expect(current()).toMatchObject({ path: moved, title, content: "disk text typed" });
    expect(state().readOnly).toBe(false);
    expect(vault.text(moved)).toBe("# Plan\n\ndisk text typed\n");
    typeAtEnd(" and more");
    await pause();
    expect(vault.text(moved)).toBe(`# ${title}\n\ndisk text typed and more\n`);
    expect(vault.files.has("Work/Plan.md")).toBe(false);
  });

  it("a rename waits for the write in flight, and the write lands before the rename", async () => {
    const { vault, settle, typeAtEnd, current, actions } = await setup("Jobs folder");
    typeAtEnd(" typed");
    vault.hold("writeChecked");
    await vi.advanceTimersByTimeAsync(500);
    const rename = actions.renameVaultItem("Work", true);
    await idle();
    expect(vault.callsOf("rename")).toHaveLength(0);
    vault.release("writeChecked");

    await settle(rename);

    expect(vault.trace(["writeChecked", "rename"])).toEqual(["writeChecked Work/Plan.md", "rename Work"]);
    expect(current().path).toBe("Jobs folder/Plan.md");
    expect(vault.text("Jobs folder/Plan.md")).toBe("# Plan\n\ndisk text typed\n");
  });

  it("typing while the rename runs follows the note to its new path", async () => {
    const { vault, settle, typeAtEnd, pause, current, actions } = await setup("Jobs folder");
    vault.hold("rename");
    const rename = actions.renameVaultItem("Work", true);
    await idle();
    typeAtEnd(" typed meanwhile");
    vault.release("rename");
    await settle(rename);
    await pause();

    expect(current()).toMatchObject({ path: "Jobs folder/Plan.md", content: "disk text typed meanwhile" });
    expect(vault.text("Jobs folder/Plan.md")).toBe("# Plan\n\ndisk text typed meanwhile\n");
    expect(vault.files.has("Work/Plan.md")).toBe(false);
  });

  it("a note clicked while the rename runs ends up current", async () => {
    const { vault, settle, session, current, actions } = await setup("Old");
    vault.hold("rename");
    const rename = actions.renameVaultItem("Archive", true);
    await idle();
    vault.hold("readSnapshot");
    const click = session.openNote("Z.md");
    await idle();
    vault.release("rename");
    await idle();
    vault.release("readSnapshot");
    await settle(Promise.all([rename, click]).then(() => {}));

    expect(vault.files.has("Old/Plan.md")).toBe(true);
    expect(current()).toMatchObject({ path: "Z.md", content: "newest" });
  });

  it("a note in conflict keeps its own text and its conflict at the new path", async () => {
    const { vault, settle, typeAtEnd, pause, state, session, actions } = await setup("Jobs folder");
    vault.put("Work/Plan.md", "# Plan\n\noutside\n");
    typeAtEnd(" mine");
    await pause();
    expect(state().activeConflict).not.toBeNull();

    await settle(actions.renameVaultItem("Work", true));

    expect(state().activeConflict?.local).toMatchObject({ path: "Jobs folder/Plan.md", content: "disk text mine" });
    await settle(session.overwriteDisk());
    expect(vault.text("Jobs folder/Plan.md")).toBe("# Plan\n\ndisk text mine\n");
    expect(vault.files.has("Work/Plan.md")).toBe(false);
  });
});

describe("a note renamed through the explorer and its title", () => {
  /** A page with `path` of `files` open, the prompts answering `answer`, and the rename of `renamed` run to its end. */
  async function renamed(files: Record<string, string>, path: string, renamedPath: string, answer: string) {
    const page = sessionSetup(files);
    page.prompt.mockImplementation(async () => answer);
    await page.open(path);
    const actions = actionsOf(page);
    await idle();
    const rename = actions.renameVaultItem(renamedPath, false);
    await idle();
    await rename;
    await idle();
    return page;
  }

  it("a title heading that was the note's name becomes its new name, in the title and the text; leaving the title keeps the name", async () => {
    const page = await renamed({ "Notes/未命名笔记.md": "# 未命名笔记\n\nDeep water\n" }, "Notes/未命名笔记.md", "Notes/未命名笔记.md", "The Well");
    expect(page.session.currentNote()).toMatchObject({ path: "Notes/The Well.md", title: "The Well", content: "Deep water" });
    await page.pause();
    expect(page.vault.text("Notes/The Well.md")).toBe("# The Well\n\nDeep water\n");
    await page.session.commitTitle("The Well");
    await page.pause();
    expect([...page.vault.files.keys()]).toEqual(["Notes/The Well.md"]);
    expect(page.state().errorText).toBe("");
  });

  it("a title heading of another name is the writer's and stays", async () => {
    const page = await renamed({ "Notes/Plan.md": "# Plans for May\n\nx\n" }, "Notes/Plan.md", "Notes/Plan.md", "May");
    expect(page.session.currentNote()).toMatchObject({ path: "Notes/May.md", title: "Plans for May" });
    await page.pause();
    expect(page.vault.text("Notes/May.md")).toBe("# Plans for May\n\nx\n");
  });

  it("a note without a title heading shows its new name and gets no heading", async () => {
    const page = await renamed({ "Notes/Plan.md": "just words\n" }, "Notes/Plan.md", "Notes/Plan.md", "Words");
    expect(page.session.currentNote()).toMatchObject({ path: "Notes/Words.md", title: "Words", content: "just words\n" });
    await page.pause();
    expect(page.vault.text("Notes/Words.md")).toBe("just words\n");
  });

  it("a note renamed while another is open keeps its text", async () => {
    const page = await renamed({ "Notes/A.md": "# A\n\na\n", "Notes/B.md": "# B\n\nb\n" }, "Notes/A.md", "Notes/B.md", "C");
    expect(page.session.currentNote()).toMatchObject({ path: "Notes/A.md", title: "A" });
    await page.pause();
    expect(page.vault.text("Notes/C.md")).toBe("# B\n\nb\n");
    expect(page.vault.text("Notes/A.md")).toBe("# A\n\na\n");
  });
});

describe("refusals leave everything as it was", () => {
  it.each<[string, (actions: Awaited<ReturnType<typeof setup>>["actions"]) => Promise<void>, string]>([
    ["a rename onto a taken name", (actions) => actions.renameVaultItem("Work/Plan.md", false), "同名文件或文件夹已经存在"],
    ["a move into a folder holding that name", (actions) => actions.moveVaultItem("Work/Plan.md", "Archive"), "目标目录中已存在同名项目"],
    ["a move into the item's own folder", (actions) => actions.moveVaultItem("Work/Plan.md", "Work"), "目标目录中已存在同名项目"],
    ["a folder moved into itself", (actions) => actions.moveVaultItem("Work", "Work/Sub"), "移动目标不是文件夹"],
    ["a new folder in a folder that is gone", (actions) => actions.createVaultFolder("Gone"), "父目录不存在"],
  ])("%s shows the refusal, reloads nothing and keeps the edit", async (_name, act, refusal) => {
    const { vault, settle, typeAtEnd, pause, state, view, actions } = await setup("Jobs.md");
    typeAtEnd(" typed");
    await pause();
    const before = view();
    const loads = vault.callsOf("list").length;

    await settle(act(actions));

    expect(state().errorText).toBe(refusal);
    expect(view()).toEqual(before);
    expect(vault.callsOf("list")).toHaveLength(loads);
    expect(vault.text("Work/Plan.md")).toBe("# Plan\n\ndisk text typed\n");
  });
});

describe("delete", () => {
  it("of the open note with an edit waiting writes the edit first; a failed delete keeps the note open with its text", async () => {
    const { vault, settle, typeAtEnd, state, view, actions } = await setup();
    vault.failing.set("delete", "Permission denied (os error 13)");
    typeAtEnd(" typed");

    await settle(actions.deleteVaultItem("Work/Plan.md"));

    expect(vault.trace(["writeChecked", "delete"])).toEqual(["writeChecked Work/Plan.md", "delete Work/Plan.md"]);
    expect(vault.text("Work/Plan.md")).toBe("# Plan\n\ndisk text typed\n");
    expect(state().errorText).toBe("Permission denied (os error 13)");
    expect(view()).toMatchObject({ activePath: "Work/Plan.md", content: "disk text typed", readOnly: false });
  });

  it("of the open note reloads the vault and opens the first note of the list", async () => {
    const { vault, settle, current, view, actions } = await setup();
    await settle(actions.deleteVaultItem("Work/Plan.md"));
    expect(vault.files.has("Work/Plan.md")).toBe(false);
    expect(current().path).toBe("Z.md");
    expect(view().notes).not.toContain("Work/Plan.md");
  });

  it("of the folder holding the open note drops its waiting edit, so no write makes it again", async () => {
    const { vault, settle, typeAtEnd, pause, current, actions } = await setup();
    vault.hold("writeChecked");
    typeAtEnd(" typed");
    await vi.advanceTimersByTimeAsync(500);
    typeAtEnd(" more");
    const remove = actions.deleteVaultItem("Work", true);
    await idle();
    vault.release("writeChecked");
    await settle(remove);
    await pause();

    expect([...vault.files.keys()].filter((path) => path.startsWith("Work/"))).toEqual([]);
    expect(current().path).toBe("Z.md");
  });

  it("declined does nothing", async () => {
    const { vault, confirm, settle, actions } = await setup();
    confirm.mockImplementation(async () => false);
    await settle(actions.deleteVaultItem("Work/Plan.md"));
    expect(vault.callsOf("delete")).toEqual([]);
  });
});

describe("new folder and new note", () => {
  it("a new folder shows in the entries and the open note stays", async () => {
    const { settle, view, actions } = await setup("Drafts");
    await settle(actions.createVaultFolder("Work"));
    expect(view().entries).toContain("Work/Drafts");
    expect(view().activePath).toBe("Work/Plan.md");
  });

  it("a new note shows the write in the save status, then opens under a free name", async () => {
    const { vault, settle, session, state, current, actions } = await setup();
    const saveStates: string[] = [];
    session.subscribe(() => saveStates.push(state().saveState));
    await settle(actions.createNewNote("note"));
    await settle(actions.createNewNote("note"));

    expect(saveStates).toContain("saving");
    expect(state().saveState).toBe("saved");
    expect(vault.text("Notes/未命名笔记.md")).toBe("# 未命名笔记\n\n");
    expect(current()).toMatchObject({ path: "Notes/未命名笔记 1.md", title: "未命名笔记" });
    expect(state().readOnly).toBe(false);
  });

  it("a new note the back end refuses shows the error in the save status and the error field", async () => {
    const { vault, settle, state, current, actions } = await setup();
    vault.failing.set("createNote", "无法生成唯一的笔记文件名");
    await settle(actions.createNewNote("note"));
    expect(state()).toMatchObject({ saveState: "error", errorText: "无法生成唯一的笔记文件名" });
    expect(current().path).toBe("Work/Plan.md");
  });

  it("without a vault a new note is made in memory, becomes current and takes edits", async () => {
    const page = sessionSetup(files);
    await actionsOf(page).createNewNote("note");
    page.typeAtEnd("words");
    expect(page.session.currentNote()).toMatchObject({ path: "Notes/未命名笔记.md", content: "# 未命名笔记\n\nwords" });
    expect(page.state()).toMatchObject({ readOnly: false, errorText: "", saveState: "unstored" });
    expect(page.vault.calls).toEqual([]);
  });
});
