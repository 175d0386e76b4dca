// The questions the agent panel asks through its dialogs.

import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";
import type { AgentApprovalRequest } from "./runtime/types";
import { sessionNameError } from "./sessions";

const writeVerb = { create: "创建", append: "追加到", replace: "覆盖" } as const;

/** The editable question before a write: multi-line, empty allowed, white space kept. */
export function approvalPrompt(request: AgentApprovalRequest): PromptRequest {
  return {
    title: "确认执行 AI 写入？",
    message: `AI 请求${writeVerb[request.mode]}笔记“${request.path}”。你可以先修改内容，确认后才会写入 Vault。`,
    label: "写入内容（可编辑）",
    initialValue: request.content,
    confirmLabel: "确认写入",
    multiline: true,
    rows: 12,
    allowEmpty: true,
    preserveWhitespace: true,
  };
}

export function renamePrompt(title: string): PromptRequest {
  return {
    title: "重命名 AI 会话",
    label: "会话名称",
    initialValue: title,
    confirmLabel: "重命名",
    validate: sessionNameError,
  };
}

export const deleteSessionQuestion: ConfirmRequest = {
  title: "删除该会话？",
  message: "该会话的历史记录将无法恢复。",
  confirmLabel: "删除会话",
  danger: true,
};

const DETAIL_LENGTH = 1000;

/** Shows at most the answer's first 1000 characters; the whole answer replaces the body. */
export function replaceBodyQuestion(answer: string): ConfirmRequest {
  return {
    title: "用 AI 回答替换正文？",
    message: "当前笔记正文将被这条 AI 回答替换。自动保存后可通过编辑器撤销。",
    detail: answer.length > DETAIL_LENGTH ? `${answer.slice(0, DETAIL_LENGTH)}\n…` : answer,
    confirmLabel: "替换正文",
    danger: true,
  };
}
