// An in-memory vault back end for the session's tests: the same answers and
// failures as the vault commands, with calls recorded and faults injectable.

import type { NoteSnapshot, NoteSummary, RecoveryBackup, VaultEntry, VaultInfo, WriteNoteResult } from "../api/types";
import type { SessionApi } from "./sessionApi";

type Op = keyof SessionApi;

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
  readonly backups = new Map<string, RecoveryBackup>();
  readonly calls: Call[] = [];
  /** Operations that fail with the given text until cleared. */
  readonly failing = new Map<Op, string>();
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
        const file = this.files.get(path);
        if (!force && file && file.modifiedAt !== expectedModifiedAt) {
          return { status: "conflict", modifiedAt: file.modifiedAt };
        }
        this.put(path, content);
        return { status: "saved", modifiedAt: this.clock };
      }),
    saveBackup: (path: string, content: string) =>
      this.run("saveBackup", [path, content], () => {
        this.backups.set(path, { vaultPath: this.vault.path, path, content, updatedAt: ++this.clock });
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
        if (next !== path) {
          this.files.delete(path);
          this.files.set(next, file);
        }
        return next;
      }),
  };
}
