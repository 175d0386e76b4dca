// The workspace's actions on vault entries: new folder, rename, delete, move
// and new note. Each runs through the vault session's entry changes, which
// write what is pending before the disk changes and let waiting edits follow
// a moved note, and ends in a reload that names the note to keep open;
// nothing is changed in the lists here, so an action the back end refuses
// leaves everything as it was.

import type { VaultInfo } from "../api/types";
import type { VaultApi } from "../api/vault";
import { errorText } from "../api/bridge";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";
import type { NoteDocument, NoteKind } from "../model/note";
import type { PathChange } from "../vault-session";
import { checkEntryName, lastSegment, notePathAfter, renamedEntryName, withoutMarkdownExtension } from "./entryNames";
import { localNote, newNoteContent, newNoteName, type NewNoteSettings } from "./newNote";

export type EntryApi = Pick<VaultApi, "createDirectory" | "rename" | "move" | "delete">;

/** What the actions need from the vault session and the workspace. */
export interface EntryHost {
  api: EntryApi;
  /** The open vault; every action but a new note does nothing without one. */
  vault(): VaultInfo | null;
  /** The current note's path, or the note's being opened: the note the page ends on. */
  currentPath(): string;
  /**
   * Runs an entry operation once every pending edit is written, alone in the
   * write chain; `changes` names the paths that went elsewhere (`to` null
   * when removed), so waiting edits, conflicts and read texts follow them.
   */
  changeEntries<T>(operation: () => Promise<T>, changes: (result: T) => PathChange[]): Promise<T>;
  /** Creates a note in the open vault, the save status showing the write; answers its path. */
  createNote(directory: string, desiredName: string, content: string): Promise<string>;
  /** Loads the open vault again with that note open; it reports its own failures. */
  reloadVault(preferredPath: string): Promise<void>;
  /** After a rename of the note at `path` (its new path) from `oldName` to `newName`: the title follows when it was the old name. */
  followRename(path: string, oldName: string, newName: string): void;
  confirm(request: ConfirmRequest): Promise<boolean>;
  prompt(request: PromptRequest): Promise<string | null>;
  /** Shows a failure's text in the header's error field. */
  showError(text: string): void;
  settings(): NewNoteSettings;
  /** The workspace's notes, to keep a note made in memory apart from them. */
  notes(): readonly NoteDocument[];
  /** Puts a note made in memory first in the list and makes it the current note. */
  addLocalNote(note: NoteDocument): void;
  focusEditor(): void;
  now?(): number;
}

export interface EntryActions {
  createVaultFolder(parent: string): Promise<void>;
  renameVaultItem(path: string, isFolder: boolean): Promise<void>;
  deleteVaultItem(path: string, isFolder?: boolean): Promise<void>;
  moveVaultItem(path: string, targetFolder: string): Promise<void>;
  createNewNote(kind: NoteKind): Promise<void>;
}

export function entryActions(host: EntryHost): EntryActions {
  const now = () => (host.now ?? Date.now)();

  /** Runs one change of the disk; its failure goes to the error field and nothing is reloaded. */
  const attempt = async (change: () => Promise<void>) => {
    try {
      await change();
    } catch (error) {
      host.showError(errorText(error));
    }
  };

  /**
   * Lets the back end rename or move the item once what is pending is
   * written, and reopens the note where it now lives; answers the item's new
   * path, or null when the back end refused.
   */
  const relocate = async (from: string, send: () => Promise<string>): Promise<string | null> => {
    let moved: string | null = null;
    await attempt(async () => {
      const to = await host.changeEntries(send, (answer) => [{ from, to: answer }]);
      moved = to;
      await host.reloadVault(notePathAfter({ from, to }, host.currentPath()));
    });
    return moved;
  };

  return {
    async createVaultFolder(parent) {
      if (!host.vault()) return;
      const name = await host.prompt({
        title: "新建文件夹",
        message: parent ? `将在“${parent}”中创建文件夹。` : "将在 Vault 根目录中创建文件夹。",
        label: "文件夹名称",
        placeholder: "未命名文件夹",
        confirmLabel: "创建",
        validate: checkEntryName,
      });
      if (name === null) return;
      await attempt(async () => {
        await host.changeEntries(() => host.api.createDirectory(parent ? `${parent}/${name}` : name), () => []);
        await host.reloadVault(host.currentPath());
      });
    },

    async renameVaultItem(path, isFolder) {
      if (!host.vault()) return;
      const oldName = lastSegment(path);
      const answer = await host.prompt({
        title: isFolder ? "重命名文件夹" : "重命名笔记",
        message: path,
        label: "新名称",
        initialValue: oldName,
        confirmLabel: "重命名",
        validate: checkEntryName,
      });
      if (answer === null || answer === oldName) return;
      const newName = renamedEntryName(answer, isFolder);
      // "Plan" for "Plan.md" names the note as it is: nothing to ask the back end.
      if (newName === oldName) return;
      const to = await relocate(path, () => host.api.rename(path, newName));
      // The reload has read the note's text: a title heading that named the note as it was now names it as it is.
      if (to !== null && !isFolder) host.followRename(to, withoutMarkdownExtension(oldName), withoutMarkdownExtension(lastSegment(to)));
    },

    async deleteVaultItem(path, isFolder = false) {
      if (!host.vault()) return;
      const name = lastSegment(path);
      const confirmed = await host.confirm({
        title: isFolder ? "删除文件夹及其内容？" : "删除笔记？",
        message: isFolder
          ? `删除“${name}”以及其中的全部文件和子目录？此操作无法撤销。`
          : `删除“${name}”？这会从 Vault 中移除这个 Markdown 文件。`,
        detail: path,
        confirmLabel: "删除",
        danger: true,
      });
      if (!confirmed) return;
      await attempt(async () => {
        await host.changeEntries(() => host.api.delete(path), () => [{ from: path, to: null }]);
        // When the current note is gone, the load opens the first note of the list.
        await host.reloadVault(host.currentPath());
      });
    },

    async moveVaultItem(path, targetFolder) {
      if (!host.vault()) return;
      await relocate(path, () => host.api.move(path, targetFolder));
    },

    async createNewNote(kind) {
      const settings = host.settings();
      const time = now();
      if (!host.vault()) {
        host.addLocalNote(localNote(kind, settings, host.notes(), time));
        setTimeout(() => host.focusEditor(), 0);
        return;
      }
      const name = newNoteName(time, settings.untitledFormat);
      let created: string;
      try {
        created = await host.createNote(settings.noteDirectory, name, newNoteContent(name, settings.frontmatter));
      } catch (error) {
        host.showError(errorText(error));
        return;
      }
      await host.reloadVault(created);
      host.focusEditor();
    },
  };
}
