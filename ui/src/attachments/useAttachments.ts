// The workspace's attachments: the current note's list as a store that
// follows the vault and the note, and the operations bound to the workspace.
// Made once for the page's life.

import { useEffect, useState } from "react";
import type { AttachmentInfo } from "../api/types";
import { vaultApi } from "../api/vault";
import type { FileSource, MarkdownEditorHandle } from "../editor/MarkdownEditor";
import { createStore, type Store } from "../store/store";
import type { Workspace } from "../workspace/workspace";
import {
  confirmDeleteAttachment,
  insertAttachmentLink,
  refreshAttachments,
  saveDroppedFiles,
  uploadAttachments,
  type AttachmentApi,
  type AttachmentWorkspace,
} from "./attachmentActions";

export interface AttachmentsFeature {
  /** The current note's files, as `list_attachments` answers them. */
  list: Store<AttachmentInfo[]>;
  refreshAttachments: () => Promise<void>;
  insertAttachmentLink: (item: AttachmentInfo) => Promise<void>;
  uploadAttachments: () => Promise<void>;
  saveDroppedFiles: (files: File[], source: FileSource) => Promise<void>;
  confirmDeleteAttachment: (item: AttachmentInfo) => Promise<void>;
}

/** How many turns the editor gets to mount after leaving the preview. */
const MOUNT_TURNS = 20;

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The editor once it is mounted; leaving the preview mounts it after the current event. */
async function shownEditor(ws: Workspace): Promise<MarkdownEditorHandle | null> {
  if (ws.layout.getState().viewMode === "preview") ws.layout.set({ viewMode: "edit" });
  for (let turn = 0; turn < MOUNT_TURNS && !ws.editor.current; turn++) await nextTurn();
  return ws.editor.current;
}

export const NOTE_SWITCHED = "当前笔记已切换";

/** The attachment operations' view of the workspace: the session's current note, its editor and the error field. */
export function attachmentWorkspace(ws: Workspace, api: AttachmentApi, setItems: (items: AttachmentInfo[]) => void): AttachmentWorkspace {
  const { session } = ws;
  const currentNote = () => session.currentNote()!;
  return {
    api,
    vaultPath: () => session.getState().vault?.path ?? null,
    currentNote,
    insertionRefusal: () => session.insertionRefusal(currentNote().path),
    insertText: async (path, text) => {
      const editor = await shownEditor(ws);
      if (currentNote().path !== path) return NOTE_SWITCHED;
      // Without an editor the text still goes in, through the note's content, at its end.
      if (!editor) return session.insertText(path, null, text);
      const refusal = session.insertionRefusal(path);
      if (refusal === null) editor.insert(text);
      return refusal;
    },
    setItems,
    showError: ws.errors.show,
    confirm: ws.confirm,
  };
}

export function createAttachments(ws: Workspace, api: AttachmentApi = vaultApi) {
  const { session } = ws;
  const list = createStore<AttachmentInfo[]>([]);
  const aws = attachmentWorkspace(ws, api, list.setState);
  const feature: AttachmentsFeature = {
    list,
    refreshAttachments: () => refreshAttachments(aws),
    insertAttachmentLink: (item) => insertAttachmentLink(aws, item),
    uploadAttachments: () => uploadAttachments(aws),
    saveDroppedFiles: (files, source) => saveDroppedFiles(aws, files, source),
    confirmDeleteAttachment: (item) => confirmDeleteAttachment(aws, item),
  };
  /** Reloads the list whenever the vault or the current note changes; answers the stop. */
  const follow = (): (() => void) => {
    let shown: string | null = null;
    const check = () => {
      const key = `${aws.vaultPath() ?? ""}\n${session.currentNote()?.path ?? ""}`;
      if (key === shown) return;
      shown = key;
      list.setState([]);
      void refreshAttachments(aws);
    };
    check();
    return session.subscribe(check);
  };
  return { feature, follow };
}

export function useAttachments(ws: Workspace): AttachmentsFeature {
  const [made] = useState(() => createAttachments(ws));
  useEffect(() => made.follow(), [made]);
  return made.feature;
}
