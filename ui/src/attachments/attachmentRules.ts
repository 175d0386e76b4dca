// What the attachment features decide without touching anything: size texts,
// the reference put into a note, the names of dropped and pasted files and
// the wording of the delete confirmation.

import type { AttachmentInfo } from "../api/types";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { FileSource } from "../editor/MarkdownEditor";

/** Dropped and pasted files are refused above this size before their bytes are read. */
export const DROP_LIMIT_BYTES = 20 * 1024 * 1024;

const KIB = 1024;
const MIB = 1024 * 1024;

export function formatFileSize(bytes: number): string {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

/** An image shows inline as an embed; any other file as a relative link. */
export function attachmentReference(item: Pick<AttachmentInfo, "name" | "isImage">): string {
  return item.isImage ? `![[${item.name}]]` : `[${item.name}](./${item.name})`;
}

/** The extension a file without a usable name gets, from its MIME type. */
export function extensionForType(type: string): string {
  if (type === "image/jpeg") return "jpg";
  const slash = type.indexOf("/");
  const subtype = slash >= 0 ? type.slice(slash + 1).split("+")[0]! : "";
  return subtype === "" ? "bin" : subtype;
}

/** The name wanted for the file at `index`, before the back end cleans it and makes it unique. */
export function incomingFileName(
  file: { name: string; type: string },
  index: number,
  source: FileSource,
  now: Date,
): string {
  const extension = extensionForType(file.type);
  // Screenshots come without a name or as "image.png"; the time tells them apart.
  if (source === "paste" && (file.name === "" || file.name === "image.png")) {
    const stamp = now.toISOString().replace(/[:.]/g, "-");
    const suffix = index > 0 ? ` ${index + 1}` : "";
    return `Pasted image ${stamp}${suffix}.${extension}`;
  }
  return file.name !== "" ? file.name : `Dropped file ${index + 1}.${extension}`;
}

export function dropLimitMessage(file: { name: string }, index: number): string {
  const name = file.name !== "" ? file.name : String(index + 1);
  return `附件 ${name} 超过拖放 20 MB 限制，请使用附件面板上传`;
}

/** Whether deleting would break a reference: the body names the file as plain text. */
export function isReferenced(content: string, name: string): boolean {
  return content.includes(name);
}

export function deleteConfirmation(name: string, referenced: boolean): ConfirmRequest {
  return {
    title: "删除附件？",
    message: referenced ? `附件“${name}”仍被当前笔记引用，删除后引用将失效。` : `删除附件“${name}”？`,
    confirmLabel: "删除",
    detail: name,
    danger: true,
  };
}
