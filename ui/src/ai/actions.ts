// The quick actions: the fixed list the panel offers and the prompt of each.

export type NoteActionId = "improve" | "title" | "summary";
export type SelectionActionId = "rewrite-selection" | "explain-selection" | "translate-selection" | "continue-selection";
export type QuickActionId = NoteActionId | SelectionActionId | "attachments";

export interface QuickAction {
  id: QuickActionId;
  label: string;
  hint: string;
}

export const quickActions: readonly QuickAction[] = [
  { id: "improve", label: "改进当前笔记", hint: "润色表达、梳理结构并保留原意" },
  { id: "title", label: "建议标题和标签", hint: "根据正文生成更准确的标题与标签" },
  { id: "summary", label: "总结当前笔记", hint: "提取重点并生成简洁摘要" },
  { id: "rewrite-selection", label: "改写选区", hint: "润色当前选中的文字并保留原意" },
  { id: "explain-selection", label: "解释选区", hint: "为选中的内容生成简洁说明" },
  { id: "translate-selection", label: "翻译选区", hint: "自动在中文和英文之间翻译" },
  { id: "continue-selection", label: "续写选区", hint: "沿用选中内容的语言和语气续写" },
  { id: "attachments", label: "整理附件", hint: "打开当前笔记的附件管理面板" },
];

export const noteActionPrompts: Readonly<Record<NoteActionId, string>> = {
  improve:
    "请改进以下 Markdown 笔记的表达和结构，保留事实、链接、任务状态和原意。只返回完整的改进后 Markdown，不要解释。",
  title:
    "请根据以下 Markdown 笔记推荐一个准确标题和 3–5 个 Obsidian 标签。返回 Markdown，第一行为“## 标题与标签建议”，包含推荐标题和标签列表，不要修改原文。",
  summary:
    "请总结以下 Markdown 笔记，提取关键信息、结论和待办。返回以“## 笔记摘要”开头的简洁 Markdown，不要解释。",
};

export const selectionActionPrompts: Readonly<Record<SelectionActionId, string>> = {
  "rewrite-selection":
    "请润色并改写下面选中的 Markdown 文本，保留事实、链接、格式和原意。只返回可直接替换选区的文本，不要解释。",
  "explain-selection":
    "请解释下面选中的内容。返回简洁、清楚的中文 Markdown，可直接插入笔记，不要添加无关前言。",
  "translate-selection":
    "请翻译下面选中的文本：中文翻译成自然英文，其他语言翻译成自然中文。保留 Markdown 格式，只返回译文。",
  "continue-selection":
    "请沿用下面选中文本的语言、语气和 Markdown 结构自然续写。只返回新增内容，不要重复原文，不要解释。",
};
