// The attachment operations of the workspace: listing the current note's
// files, storing picked, dropped and pasted files beside the note with a
// reference at the cursor, and deleting one after a confirmation. They see
// the workspace only through `AttachmentWorkspace`.

import type { AttachmentInfo } from "../api/types";
import type { VaultApi } from "../api/vault";
import { errorText } from "../api/bridge";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { FileSource } from "../editor/MarkdownEditor";
import {
  attachmentReference,
  deleteConfirmation,
  DROP_LIMIT_BYTES,
  dropLimitMessage,
  incomingFileName,
  isReferenced,
} from "./attachmentRules";

export type AttachmentApi = Pick<
  VaultApi,
  "pickAttachments" | "listAttachments" | "importAttachment" | "saveAttachmentBytes" | "deleteAttachment"
>;

export interface AttachmentWorkspace {
  api: AttachmentApi;
  /** The open vault's path, or null while none is open. */
  vaultPath(): string | null;
  /** The current note: where files are stored and what a deletion checks for references. */
  currentNote(): { path: string; content: string };
  /** Why the current note takes no reference now (its text unread, its conflict open), or null. */
  insertionRefusal(): string | null;
  /**
   * Puts text at the editor's selection in the note at `path`, showing the
   * editor first when only the preview shows; answers why it did not, or null.
   */
  insertText(path: string, text: string): Promise<string | null>;
  setItems(items: AttachmentInfo[]): void;
  showError(text: string): void;
  confirm(request: ConfirmRequest): Promise<boolean>;
  now?(): Date;
}

/** Where a run of stores began; references go only into that note. */
interface NoteMark {
  vault: string | null;
  path: string;
}

function markOf(ws: AttachmentWorkspace): NoteMark {
  return { vault: ws.vaultPath(), path: ws.currentNote().path };
}

function stillOn(ws: AttachmentWorkspace, mark: NoteMark): boolean {
  return ws.vaultPath() === mark.vault && ws.currentNote().path === mark.path;
}

/** A stored file whose note is no longer current: its reference would land in another note. */
export function movedAwayMessage(name: string): string {
  return `附件“${name}”已保存，但当前笔记已切换，未插入引用`;
}

/** A stored file whose reference the note refused. */
export function notReferencedMessage(name: string, reason: string): string {
  return `附件“${name}”已保存，但未插入引用：${reason}`;
}

/** Refuses a run before anything is stored when the note takes no reference; answers whether it did. */
function refused(ws: AttachmentWorkspace): boolean {
  const refusal = ws.insertionRefusal();
  if (refusal !== null) ws.showError(refusal);
  return refusal !== null;
}

/** Loads the current note's list; an answer for a note that is no longer current is dropped. */
export async function refreshAttachments(ws: AttachmentWorkspace): Promise<void> {
  const mark = markOf(ws);
  if (mark.vault === null) return;
  let items: AttachmentInfo[];
  try {
    items = await ws.api.listAttachments(mark.path);
  } catch {
    items = [];
  }
  if (stillOn(ws, mark)) ws.setItems(items);
}

export async function insertAttachmentLink(ws: AttachmentWorkspace, item: AttachmentInfo): Promise<void> {
  const refusal = await ws.insertText(ws.currentNote().path, attachmentReference(item));
  if (refusal !== null) ws.showError(refusal);
}

/**
 * Stores each file in turn with `store` and references it. The first failure
 * stops the run with its text; files stored before it stay stored and
 * referenced. A note that stops taking references meanwhile (left, a
 * conflict found) stops the run too. The list is reloaded however it ends.
 */
async function storeEach<T>(
  ws: AttachmentWorkspace,
  items: readonly T[],
  store: (notePath: string, item: T, index: number) => Promise<AttachmentInfo>,
): Promise<void> {
  const mark = markOf(ws);
  try {
    for (const [index, item] of items.entries()) {
      const stored = await store(mark.path, item, index);
      if (!stillOn(ws, mark)) {
        ws.showError(movedAwayMessage(stored.name));
        break;
      }
      const refusal = await ws.insertText(mark.path, attachmentReference(stored));
      if (refusal !== null) {
        ws.showError(notReferencedMessage(stored.name, refusal));
        break;
      }
    }
  } catch (error) {
    ws.showError(errorText(error));
  }
  await refreshAttachments(ws);
}

/** The panel's upload buttons and the toolbar's insert-image button: files of any type from the picker. */
export async function uploadAttachments(ws: AttachmentWorkspace): Promise<void> {
  if (refused(ws)) return;
  let paths: string[];
  try {
    paths = await ws.api.pickAttachments();
  } catch (error) {
    ws.showError(errorText(error));
    return;
  }
  if (paths.length === 0) return;
  await storeEach(ws, paths, (notePath, path) => ws.api.importAttachment(notePath, path));
}

/** Files dropped onto or pasted into the editor, stored one after the other. */
export async function saveDroppedFiles(ws: AttachmentWorkspace, files: readonly File[], source: FileSource): Promise<void> {
  if (files.length === 0 || refused(ws)) return;
  const now = ws.now?.() ?? new Date();
  await storeEach(ws, files, async (notePath, file, index) => {
    // Checked before a byte is read, so an oversized file costs nothing.
    if (file.size > DROP_LIMIT_BYTES) throw new Error(dropLimitMessage(file, index));
    const name = incomingFileName(file, index, source, now);
    // The file itself goes to the facade, which sends its bytes without a copy of them in the page.
    return ws.api.saveAttachmentBytes(notePath, name, file);
  });
}

/** Deletes one attachment permanently after the user confirms; a referenced one gets the stronger warning. */
export async function confirmDeleteAttachment(ws: AttachmentWorkspace, item: AttachmentInfo): Promise<void> {
  const note = ws.currentNote();
  const confirmed = await ws.confirm(deleteConfirmation(item.name, isReferenced(note.content, item.name)));
  if (!confirmed) return;
  try {
    await ws.api.deleteAttachment(note.path, item.name);
  } catch (error) {
    ws.showError(errorText(error));
  }
  await refreshAttachments(ws);
}
