// The new-folder and rename prompts in the real text-prompt dialog: the name
// check shows live under the field and holds the confirm button.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { vaultApi } from "../api/vault";
import { useInputDialog } from "../dialogs/useInputDialog";
import { installBridge } from "../test/mockBridge";
import { entryActions, type EntryActions, type EntryHost } from "./entryActions";
import { NAME_EMPTY, NAME_REFUSED } from "./entryNames";

let actions: EntryActions;

function Prompts() {
  const { prompt, dialog } = useInputDialog();
  const host: EntryHost = {
    api: vaultApi,
    vault: () => ({ name: "notes", path: "/home/u/notes" }),
    currentPath: () => "Work/Plan.md",
    changeEntries: (operation) => operation(),
    createNote: async () => "",
    reloadVault: async () => {},
    followRename: () => {},
    confirm: async () => true,
    prompt,
    showError: () => {},
    settings: () => ({ untitledFormat: "未命名笔记", noteDirectory: "Notes", frontmatter: false }),
    notes: () => [],
    addLocalNote: () => {},
    focusEditor: () => {},
  };
  actions = entryActions(host);
  return dialog;
}

function setup() {
  const bridge = installBridge({
    create_directory: () => null,
    rename_entry: ({ newName }) => `Work/${String(newName)}`,
  });
  render(<Prompts />);
  const field = () => screen.getByRole("textbox", { name: /名称/ });
  const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
  const submit = () => screen.getByRole("button", { name: /创建|重命名/ });
  const error = () => screen.queryByRole("alert")?.textContent;
  return { bridge, field, type, submit, error };
}

describe("the entry prompts", () => {
  it("show the name check live, and send the trimmed name once it passes", async () => {
    const { bridge, type, submit, error } = setup();
    let done!: Promise<void>;
    act(() => {
      done = actions.createVaultFolder("Work");
    });

    expect(error()).toBe(NAME_EMPTY);
    expect(submit()).toBeDisabled();
    for (const name of [".hidden", "..", "a/b", "a:b", "what?"]) {
      type(name);
      expect(error()).toBe(NAME_REFUSED);
      expect(submit()).toBeDisabled();
    }
    type("  Drafts  ");
    expect(error()).toBeUndefined();
    expect(submit()).toBeEnabled();
    fireEvent.click(submit());
    await act(() => done);
    expect(bridge.calls("create_directory")).toEqual([{ path: "Work/Drafts" }]);
  });

  it("open a rename with the current name, which passes", async () => {
    const { bridge, field, type, submit, error } = setup();
    let done!: Promise<void>;
    act(() => {
      done = actions.renameVaultItem("Work/Plan.md", false);
    });
    expect(field()).toHaveValue("Plan.md");
    expect(error()).toBeUndefined();
    type("Roadmap");
    fireEvent.click(submit());
    await act(() => done);
    expect(bridge.calls("rename_entry")).toEqual([{ path: "Work/Plan.md", newName: "Roadmap.md" }]);
  });
});
