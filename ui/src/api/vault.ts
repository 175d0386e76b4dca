// The vault facade: one call per operation, no caching or retrying.

import { bytesArgument, invoke, openDialog } from "./bridge";
import type {
  AttachmentInfo,
  NoteSnapshot,
  NoteSummary,
  RecoveryBackup,
  SearchHit,
  VaultEntry,
  VaultInfo,
  WriteNoteResult,
} from "./types";

export const vaultApi = {
  /** Asks for a folder and opens it as the vault; null when the picker gave no single path. */
  async choose(): Promise<VaultInfo | null> {
    const picked = await openDialog({ directory: true, multiple: false, title: "选择 Obsidian Vault" });
    if (typeof picked !== "string") return null;
    return invoke("choose_vault", { path: picked });
  },

  /** Asks for files to attach; always answers a list of absolute paths. */
  async pickAttachments(): Promise<string[]> {
    const picked = await openDialog({ directory: false, multiple: true, title: "选择附件" });
    if (Array.isArray(picked)) return picked;
    if (typeof picked === "string") return [picked];
    return [];
  },

  restore: (): Promise<VaultInfo | null> => invoke("restore_vault"),
  list: (): Promise<NoteSummary[]> => invoke("list_notes"),
  listEntries: (): Promise<VaultEntry[]> => invoke("list_entries"),
  search: (query: string): Promise<SearchHit[]> => invoke("search_notes", { query }),
  read: (path: string): Promise<string> => invoke("read_note", { path }),
  readSnapshot: (path: string): Promise<NoteSnapshot> => invoke("read_note_snapshot", { path }),
  readImage: (notePath: string, reference: string): Promise<string | null> =>
    invoke("read_vault_image", { notePath, reference }),
  listAttachments: (notePath: string): Promise<AttachmentInfo[]> => invoke("list_attachments", { notePath }),
  importAttachment: (notePath: string, sourcePath: string): Promise<AttachmentInfo> =>
    invoke("import_attachment", { notePath, sourcePath }),
  saveAttachmentBytes: async (notePath: string, name: string, data: Blob | Uint8Array): Promise<AttachmentInfo> =>
    invoke("save_attachment_bytes", { notePath, name, data: await bytesArgument(data) }),
  deleteAttachment: (notePath: string, name: string): Promise<null> => invoke("delete_attachment", { notePath, name }),
  write: (path: string, content: string): Promise<null> => invoke("write_note", { path, content }),
  writeChecked: (
    path: string,
    content: string,
    expectedModifiedAt: number | null | undefined,
    force = false,
  ): Promise<WriteNoteResult> =>
    invoke("write_note_checked", { path, content, expectedModifiedAt: expectedModifiedAt ?? null, force }),
  createNote: (directory: string, desiredName: string, content: string): Promise<string> =>
    invoke("create_note", { directory, desiredName, content }),
  createDirectory: (path: string): Promise<null> => invoke("create_directory", { path }),
  rename: (path: string, newName: string): Promise<string> => invoke("rename_entry", { path, newName }),
  renameFromTitle: (path: string, title: string): Promise<string> => invoke("rename_note_from_title", { path, title }),
  move: (path: string, targetDirectory: string): Promise<string> => invoke("move_entry", { path, targetDirectory }),
  delete: (path: string): Promise<null> => invoke("delete_entry", { path }),
  saveBackup: (path: string, content: string): Promise<null> => invoke("save_recovery_backup", { path, content }),
  clearBackup: (path: string): Promise<null> => invoke("clear_recovery_backup", { path }),
  listBackups: (): Promise<RecoveryBackup[]> => invoke("list_recovery_backups"),
};

export type VaultApi = typeof vaultApi;
