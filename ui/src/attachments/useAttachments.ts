// The workspace's attachment state: the current note's list, kept in step
// with the vault and the note, and the operations bound to the workspace.

import { useEffect, useMemo, useRef, useState, type RefObject } from "react";
import type { AttachmentInfo } from "../api/types";
import { vaultApi } from "../api/vault";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { FileSource, MarkdownEditorHandle } from "../editor/MarkdownEditor";
import {
  confirmDeleteAttachment,
  insertAttachmentLink,
  refreshAttachments,
  saveDroppedFiles,
  uploadAttachments,
  type AttachmentApi,
  type AttachmentWorkspace,
} from "./attachmentActions";

export interface AttachmentsOptions {
  /** The open vault's path, or null while none is open. */
  vaultPath: string | null;
  note: { path: string; content: string };
  viewMode: string;
  /** Called with "edit" when a reference must go in while only the preview shows. */
  setViewMode: (mode: "edit") => void;
  editor: RefObject<Pick<MarkdownEditorHandle, "insert"> | null>;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  showError: (text: string) => void;
  api?: AttachmentApi;
}

export interface Attachments {
  items: AttachmentInfo[];
  refreshAttachments: () => Promise<void>;
  insertAttachmentLink: (item: AttachmentInfo) => void;
  uploadAttachments: () => Promise<void>;
  saveDroppedFiles: (files: File[], source: FileSource) => Promise<void>;
  confirmDeleteAttachment: (item: AttachmentInfo) => Promise<void>;
}

interface PendingText {
  path: string;
  text: string;
}

export function useAttachments(options: AttachmentsOptions): Attachments {
  const [items, setItems] = useState<AttachmentInfo[]>([]);
  const optionsRef = useRef(options);
  optionsRef.current = options;
  // Texts waiting for the editor to mount after leaving the preview.
  const pending = useRef<PendingText[]>([]);

  const ws = useMemo<AttachmentWorkspace>(
    () => ({
      get api() {
        return optionsRef.current.api ?? vaultApi;
      },
      vaultPath: () => optionsRef.current.vaultPath,
      currentNote: () => optionsRef.current.note,
      setItems,
      showError: (text) => optionsRef.current.showError(text),
      confirm: (request) => optionsRef.current.confirm(request),
      insertText: (text) => {
        const { editor, viewMode, setViewMode, note } = optionsRef.current;
        if (viewMode !== "preview" && pending.current.length === 0 && editor.current) {
          editor.current.insert(text);
          return;
        }
        pending.current.push({ path: note.path, text });
        if (viewMode === "preview") setViewMode("edit");
      },
    }),
    [],
  );

  // After each commit: once the editor is there, the waiting texts go in, in order,
  // and only into the note they were meant for.
  useEffect(() => {
    const editor = optionsRef.current.editor.current;
    if (pending.current.length === 0 || !editor) return;
    const waiting = pending.current;
    pending.current = [];
    for (const entry of waiting) if (entry.path === optionsRef.current.note.path) editor.insert(entry.text);
  });

  const { vaultPath, note } = options;
  useEffect(() => {
    setItems([]);
    void refreshAttachments(ws);
  }, [ws, vaultPath, note.path]);

  // The operations keep their identity for the workspace's life; only the list changes.
  const actions = useMemo(
    () => ({
      refreshAttachments: () => refreshAttachments(ws),
      insertAttachmentLink: (item: AttachmentInfo) => insertAttachmentLink(ws, item),
      uploadAttachments: () => uploadAttachments(ws),
      saveDroppedFiles: (files: File[], source: FileSource) => saveDroppedFiles(ws, files, source),
      confirmDeleteAttachment: (item: AttachmentInfo) => confirmDeleteAttachment(ws, item),
    }),
    [ws],
  );
  return useMemo(() => ({ items, ...actions }), [items, actions]);
}
