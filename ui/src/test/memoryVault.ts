// An in-memory vault back end for the session's tests: the same answers and
// failures as the vault commands, with calls recorded and faults injectable.

import type { NoteSnapshot, NoteSummary, RecoveryBackup, VaultEntry, VaultInfo, WriteNoteResult } from "../api/types";
import type { VaultApi } from "../api/vault";
import type { CommandHandler } from "./mockBridge";
import type { SessionApi } from "../vault-session/sessionApi";

/** The entry commands of the explorer, which the session runs for it. */
export type EntryCommands = Pick<VaultApi, "createDirectory" | "rename" | "move" | "delete">;

type Op = keyof SessionApi | keyof EntryCommands;

export interface Call {
  op: Op;
  args: unknown[];
}

interface File {
  content: string;
  modifiedAt: number;
}

export class MemoryVault {
  readonly files = new Map<string, File>();
  /** Folders made by `createDirectory`; the others follow from the files' paths. */
  readonly folders = new Set<string>();
  readonly backups = new Map<string, RecoveryBackup>();
  readonly calls: Call[] = [];
  /** Operations that fail with the given text until cleared. */
  readonly failing = new Map<Op, string>();
  /** Notes whose writes fail with the given text until cleared, as a large note fails on a disk that still has room for small ones. */
  readonly failingWrites = new Map<string, string>();
  /** Operations whose answer waits until `release` is called. */
  private readonly held = new Map<Op, Array<() => void>>();
  private readonly holding = new Set<Op>();
  clock = 1_000;
  vault: VaultInfo = { name: "notes", path: "/home/u/notes" };
  /** The folder the picker answers; null cancels it. */
  pickerAnswer: string | null = "/home/u/notes";

  constructor(files: Record<string, string> = {}) {
    for (const [path, content] of Object.entries(files)) this.put(path, content);
  }

  /** Writes a file as another program would: new text, new time. */
  put(path: string, content: string): void {
    this.files.set(path, { content, modifiedAt: ++this.clock });
  }

  text(path: string): string | undefined {
    return this.files.get(path)?.content;
  }

  hold(op: Op): void {
    this.holding.add(op);
  }

  /** Lets the held calls of an operation answer, and stops holding it. */
  release(op: Op): void {
    this.holding.delete(op);
    for (const resume of this.held.get(op) ?? []) resume();
    this.held.delete(op);
  }

  callsOf(op: Op): Call[] {
    return this.calls.filter((call) => call.op === op);
  }

  /** The recorded calls as "op path" lines, for order checks. */
  trace(ops?: Op[]): string[] {
    return this.calls
      .filter((call) => !ops || ops.includes(call.op))
      .map((call) => [call.op, ...call.args.filter((arg) => typeof arg === "string").slice(0, 1)].join(" "));
  }

  private async run<T>(op: Op, args: unknown[], body: () => T): Promise<T> {
    this.calls.push({ op, args });
    if (this.holding.has(op)) {
      await new Promise<void>((resume) => {
        const list = this.held.get(op) ?? [];
        list.push(resume);
        this.held.set(op, list);
      });
    }
    await Promise.resolve();
    const failure = this.failing.get(op);
    if (failure !== undefined) throw failure;
    return body();
  }

  private entries(): VaultEntry[] {
    const seen = new Map<string, VaultEntry>();
    for (const path of this.folders) {
      seen.set(path, { path, name: path.slice(path.lastIndexOf("/") + 1), isDirectory: true, updatedAt: 0 });
    }
    for (const [path, file] of this.files) {
      const parts = path.split("/");
      for (let i = 1; i < parts.length; i++) {
        const dir = parts.slice(0, i).join("/");
        if (!seen.has(dir)) seen.set(dir, { path: dir, name: parts[i - 1]!, isDirectory: true, updatedAt: 0 });
      }
      seen.set(path, { path, name: parts[parts.length - 1]!, isDirectory: false, updatedAt: file.modifiedAt });
    }
    return [...seen.values()].sort((a, b) => (a.path.toLowerCase() < b.path.toLowerCase() ? -1 : 1));
  }

  private isFolder(path: string): boolean {
    const below = `${path}/`;
    return this.folders.has(path) || [...this.files.keys(), ...this.folders].some((item) => item.startsWith(below));
  }

  private exists(path: string): boolean {
    return this.files.has(path) || this.isFolder(path);
  }

  /**
   * Re-keys the file or folder at `from`, and everything below it, to `to`,
   * as a rename on disk does; the recovery copies of its notes follow, as the
   * back end's do, but never over another copy.
   */
  private relocate(from: string, to: string): void {
    const moved = (path: string) => (path === from || path.startsWith(`${from}/`) ? to + path.slice(from.length) : path);
    for (const [path, file] of [...this.files]) {
      this.files.delete(path);
      this.files.set(moved(path), file);
    }
    for (const path of [...this.folders]) {
      this.folders.delete(path);
      this.folders.add(moved(path));
    }
    for (const [path, backup] of [...this.backups]) {
      const target = moved(path);
      if (target === path || this.backups.has(target)) continue;
      this.backups.delete(path);
      this.backups.set(target, { ...backup, path: target });
    }
  }

  private freeName(folder: string, stem: string, own?: string): string {
    for (let i = 0; i < 10_000; i++) {
      const name = `${stem}${i === 0 ? "" : ` ${i}`}.md`;
      const path = folder ? `${folder}/${name}` : name;
      if (path === own || !this.files.has(path)) return path;
    }
    throw "无法生成唯一的笔记文件名";
  }

  readonly api: SessionApi = {
    choose: () =>
      this.run("choose", [], () => (this.pickerAnswer === null ? null : { ...this.vault, path: this.pickerAnswer })),
    list: () =>
      this.run("list", [], (): NoteSummary[] =>
        [...this.files]
          .map(([path, file]) => ({
            path,
            title: path.slice(path.lastIndexOf("/") + 1).replace(/\.md$/i, ""),
            updatedAt: file.modifiedAt,
            tags: [],
          }))
          .sort((a, b) => b.updatedAt - a.updatedAt),
      ),
    listEntries: () => this.run("listEntries", [], () => this.entries()),
    listBackups: () =>
      this.run("listBackups", [], () => [...this.backups.values()].sort((a, b) => b.updatedAt - a.updatedAt)),
    readSnapshot: (path: string) =>
      this.run("readSnapshot", [path], (): NoteSnapshot => {
        const file = this.files.get(path);
        if (!file) throw "目标不存在";
        return { content: file.content, modifiedAt: file.modifiedAt };
      }),
    writeChecked: (path: string, content: string, expectedModifiedAt: number | null | undefined, force = false) =>
      this.run("writeChecked", [path, content, expectedModifiedAt, force], (): WriteNoteResult => {
        const refused = this.failingWrites.get(path);
        if (refused !== undefined) throw refused;
        const file = this.files.get(path);
        if (!force && file && file.modifiedAt !== expectedModifiedAt) {
          return { status: "conflict", modifiedAt: file.modifiedAt };
        }
        this.put(path, content);
        return { status: "saved", modifiedAt: this.clock };
      }),
    saveBackup: (path: string, content: string) =>
      this.run("saveBackup", [path, content], () => {
        this.backups.set(path, { vaultPath: this.vault.path, path, content, updatedAt: ++this.clock, tooLarge: false });
        return null;
      }),
    clearBackup: (path: string) =>
      this.run("clearBackup", [path], () => {
        this.backups.delete(path);
        return null;
      }),
    createNote: (directory: string, desiredName: string, content: string) =>
      this.run("createNote", [directory, desiredName, content], () => {
        const path = this.freeName(directory, desiredName.trim() || "Untitled");
        this.put(path, content);
        return path;
      }),
    renameFromTitle: (path: string, title: string) =>
      this.run("renameFromTitle", [path, title], () => {
        const file = this.files.get(path);
        if (!file) throw "目标不存在";
        const slash = path.lastIndexOf("/");
        const next = this.freeName(slash >= 0 ? path.slice(0, slash) : "", title.trim() || "Untitled", path);
        if (next !== path) this.relocate(path, next);
        return next;
      }),
  };

  readonly entryApi: EntryCommands = {
    createDirectory: (path: string) =>
      this.run("createDirectory", [path], () => {
        const slash = path.lastIndexOf("/");
        if (slash >= 0 && !this.isFolder(path.slice(0, slash))) throw "父目录不存在";
        if (this.exists(path)) throw "File exists (os error 17)";
        this.folders.add(path);
        return null;
      }),
    rename: (path: string, newName: string) =>
      this.run("rename", [path, newName], () => {
        if (!this.exists(path)) throw "目标不存在";
        const to = `${path.slice(0, path.lastIndexOf("/") + 1)}${newName}`;
        if (this.exists(to)) throw "同名文件或文件夹已经存在";
        this.relocate(path, to);
        return to;
      }),
    move: (path: string, targetDirectory: string) =>
      this.run("move", [path, targetDirectory], () => {
        if (!this.exists(path)) throw "目标不存在";
        if (targetDirectory && !this.isFolder(targetDirectory)) throw "移动目标不是文件夹";
        if (targetDirectory === path || targetDirectory.startsWith(`${path}/`)) throw "不能把文件夹移动到自身内部";
        const to = `${targetDirectory ? `${targetDirectory}/` : ""}${path.slice(path.lastIndexOf("/") + 1)}`;
        if (this.exists(to)) throw "目标目录中已存在同名项目";
        this.relocate(path, to);
        return to;
      }),
    delete: (path: string) =>
      this.run("delete", [path], () => {
        if (!this.exists(path)) throw "目标不存在";
        const below = `${path}/`;
        for (const file of [...this.files.keys()]) if (file === path || file.startsWith(below)) this.files.delete(file);
        for (const folder of [...this.folders]) if (folder === path || folder.startsWith(below)) this.folders.delete(folder);
        return null;
      }),
  };

  /** The vault's commands as the bridge names them, for tests of the whole page. */
  commands(): Record<string, CommandHandler> {
    const { api, entryApi } = this;
    const text = (value: unknown) => String(value);
    return {
      restore_vault: () => this.vault,
      list_notes: () => api.list(),
      list_entries: () => api.listEntries(),
      list_recovery_backups: () => api.listBackups(),
      read_note_snapshot: ({ path }) => api.readSnapshot(text(path)),
      write_note_checked: ({ path, content, expectedModifiedAt, force }) =>
        api.writeChecked(text(path), text(content), expectedModifiedAt as number | null, force === true),
      save_recovery_backup: ({ path, content }) => api.saveBackup(text(path), text(content)),
      clear_recovery_backup: ({ path }) => api.clearBackup(text(path)),
      create_note: ({ directory, desiredName, content }) => api.createNote(text(directory), text(desiredName), text(content)),
      rename_note_from_title: ({ path, title }) => api.renameFromTitle(text(path), text(title)),
      create_directory: ({ path }) => entryApi.createDirectory(text(path)),
      rename_entry: ({ path, newName }) => entryApi.rename(text(path), text(newName)),
      move_entry: ({ path, targetDirectory }) => entryApi.move(text(path), text(targetDirectory)),
      delete_entry: ({ path }) => entryApi.delete(text(path)),
    };
  }
}
