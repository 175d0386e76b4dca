// The session's own texts: the dialogs it asks through and the messages it shows.

import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";

export const PLACEHOLDER_TITLE = "未命名笔记";
export const RECOVERED_TITLE = "Recovered note";
export const UNTITLED = "Untitled";
export const LOCAL_COPY_SUFFIX = " - 本地副本";
export const TAG_REFUSED = "标签不能包含空格、逗号或 #";
/** Shown when an edit reaches a note whose text was never read, so nothing of it is written. */
export const UNREAD_REFUSED = "笔记内容尚未读取，这次修改没有保存";
/** Insertions (attachment references, transcripts) go only into a note whose shown text is what is on disk. */
export const INSERT_UNREAD = "笔记内容尚未读取，不能插入内容";
export const INSERT_IN_CONFLICT = "笔记与磁盘版本冲突，请先处理冲突再插入内容";
export const INSERT_NOTE_GONE = "笔记已不存在，不能插入内容";
/** The conflict view's notice while the disk version cannot be read, followed by the reason. */
export const DISK_UNREADABLE = "无法读取磁盘版本：";
export const REREAD_DISK = "重新读取磁盘版本";
/** The header's notice while a vault's notes are listed. */
export const VAULT_LOADING = "正在载入 Vault…";
/** The back end's own text for a vault command made while no vault is open. */
export const NO_VAULT = "尚未选择 Vault";
/** The recovery offer's button that shows the copy beside its note's disk text. */
export const COMPARE_COPY = "比较";
/** Said of an offered copy over the note limit, whose file stays in the recovery folder; and the button that lets the offer go. */
export const COPY_TOO_LARGE = "超过 64 MB，无法恢复；备份文件保留在恢复文件夹中";
export const DISMISS_TOO_LARGE = "知道了";
/** The failed-save banner's second line, by whether a recovery copy holds the failed text. */
export const FAILED_SAVE_COPIED = "紧急备份已保存，可以安全重试。";
export const FAILED_SAVE_ONLY_HERE = "紧急备份也未能保存，这些修改目前只存在于此窗口中。";

// Why an approved write of a whole note was not done.
export const noteExists = (path: string) => new Error(`文件已存在：${path}`);
export const noteMissing = (path: string) => new Error(`文件不存在：${path}`);
export const writeMetConflict = (path: string) =>
  new Error(`笔记“${path}”在磁盘上已被其他程序修改，这次写入没有覆盖它，已转入冲突处理`);
export const unresolvedConflict = (path: string) => new Error(`笔记“${path}”有尚未处理的冲突，这次写入没有执行`);

/** The error field's notice when the vault last opened cannot be opened at start-up; the path last, where a cut field loses least. */
export function missingVaultText(path: string): string {
  return `无法打开上次的 Vault，请在设置中重新选择：${path}`;
}

const tagRefused = /[\p{White_Space},#]/u;

export const addTagPrompt: PromptRequest = {
  title: "添加标签",
  message: "标签会写入当前笔记的 Frontmatter。",
  label: "标签名称",
  placeholder: "例如：project",
  confirmLabel: "添加",
  validate: (value) => (tagRefused.test(value) ? TAG_REFUSED : undefined),
};

export function overwriteConfirm(path: string): ConfirmRequest {
  return {
    title: "覆盖磁盘版本？",
    message: "当前本地内容将覆盖 Obsidian 中更新的版本，此操作无法自动撤销。",
    confirmLabel: "保留并覆盖",
    danger: true,
    detail: path,
  };
}

export function discardConfirm(path: string): ConfirmRequest {
  return {
    title: "丢弃恢复备份？",
    message: "这份未完成的编辑将被永久丢弃。",
    confirmLabel: "丢弃备份",
    danger: true,
    detail: path,
  };
}

/** Closing would lose edits of these notes that are neither on disk nor in a recovery copy. */
export function closeUnkeptConfirm(paths: readonly string[]): ConfirmRequest {
  return {
    title: "关闭窗口？",
    message: "以下笔记的修改既未写入 Vault，也未能保存紧急备份。现在关闭，这些修改将会丢失。",
    detail: paths.join("\n"),
    confirmLabel: "仍然关闭",
    cancelLabel: "继续编辑",
    danger: true,
    // A key still arriving from the keyboard must not close the window on the user.
    initialFocus: "cancel",
  };
}
