// The workspace's actions, one row each: what the toolbar shows, what the
// window's key handler runs, and what other parts (the left rail, later the
// quick actions) run by id. A feature adds its actions as rows here.

import type { ComponentType, ReactNode } from "react";
import {
  Columns2,
  CodeXml,
  Eye,
  Heading1,
  Heading2,
  Heading3,
  Image,
  Italic,
  Link2,
  List,
  ListOrdered,
  ListTodo,
  Mic,
  Minus,
  PanelLeft,
  PanelRightOpen,
  Paperclip,
  PenLine,
  Plus,
  Quote,
  Search,
  Sparkles,
  Strikethrough,
  Table2,
  Zap,
} from "lucide-react";
import { VoiceControl } from "../attachments/voice/VoiceButton";
import type { EditorCommandId } from "../editor/commands";
import type { Translator } from "../i18n/language";
import type { UiTextKey } from "../i18n/texts";
import type { ShortcutCommandId } from "../model/settings";
import { useFeatures, type WorkspaceFeatures } from "./features";
import type { ViewMode } from "../workspace/layout";
import type { ToolbarCategory, WorkspaceLayout } from "../workspace/layoutStore";
import type { Workspace } from "../workspace/workspace";

export const TABLE_SKELETON = "\n| 列 1 | 列 2 |\n| --- | --- |\n| 内容 | 内容 |\n";
export const CODE_BLOCK_BEFORE = "```\n";
export const CODE_BLOCK_AFTER = "\n```";
export const HORIZONTAL_RULE = "\n---\n";

export type WorkspaceActionId =
  | ShortcutCommandId
  | "taskList"
  | "quote"
  | "codeBlock"
  | "table"
  | "horizontalRule"
  | "voiceInput"
  | "insertImage"
  | "openAttachments"
  | "search"
  | "editMode"
  | "splitMode"
  | "previewMode"
  | "openLeft"
  | "openNotes"
  | "openAi"
  | "openQuickActions"
  | "newNote";

/** What an action works on when it runs. */
export interface ActionContext {
  ws: Workspace;
  features: WorkspaceFeatures;
}

/** The toolbar's pinned group, or the row of one of its categories. */
export type ToolbarPlace = "pinned" | ToolbarCategory;

/** What the toolbar's look of a button depends on. */
export type ToolbarLayout = Pick<WorkspaceLayout, "viewMode" | "leftOpen" | "rightOpen">;

export interface WorkspaceAction {
  id: WorkspaceActionId;
  /** Its name: a key of the interface texts (translated), or a text the same in every language. */
  label: { key: UiTextKey } | { text: string };
  icon: ReactNode;
  /** The formatting shortcut whose binding the tooltip names; the editor's keymap runs it. */
  shortcut?: ShortcutCommandId;
  /** A binding ("Mod-Shift-f") that runs the action wherever the focus is in the window. */
  keys?: string;
  /** Where the toolbar shows it; an action without a place is run by id only. */
  toolbar?: ToolbarPlace;
  /** The button's class from the layout. */
  className?: (layout: ToolbarLayout) => string | undefined;
  /** A control of its own in place of a plain button, such as one that shows a state. */
  control?: ComponentType;
  run: (context: ActionContext) => void;
}

type Run = WorkspaceAction["run"];

const button = (
  id: WorkspaceActionId,
  text: string,
  icon: ReactNode,
  toolbar: ToolbarPlace,
  run: Run,
  more: Partial<WorkspaceAction> = {},
): WorkspaceAction => ({ id, label: { text }, icon, toolbar, run, ...more });

const editor = (id: EditorCommandId & WorkspaceActionId, text: string, icon: ReactNode, toolbar: ToolbarPlace, shortcut?: ShortcutCommandId) =>
  button(id, text, icon, toolbar, ({ ws }) => ws.editor.current?.execute(id), { shortcut });

const viewMode = (id: WorkspaceActionId, mode: ViewMode, text: string, icon: ReactNode) =>
  button(id, text, icon, "view", ({ ws }) => ws.layout.set({ viewMode: mode }), {
    className: (layout) => (layout.viewMode === mode ? "active" : undefined),
  });

/** A button the stylesheet shows only while its panel is closed. */
const launcher = (id: WorkspaceActionId, text: string, icon: ReactNode, closed: (layout: ToolbarLayout) => boolean, run: Run) =>
  button(id, text, icon, "workspace", run, {
    className: (layout) => (closed(layout) ? "sidebar-launcher visible" : "sidebar-launcher"),
  });

/** The microphone button over the workspace's voice input. */
function VoiceToolbarControl() {
  return <VoiceControl voice={useFeatures().voice} />;
}

const leftClosed = (layout: ToolbarLayout) => !layout.leftOpen;
const rightClosed = (layout: ToolbarLayout) => !layout.rightOpen;

/** In toolbar order. */
export const workspaceActions: readonly WorkspaceAction[] = [
  button("voiceInput", "语音输入", <Mic />, "pinned", ({ features }) => features.voice.toggleVoiceInput(), {
    control: VoiceToolbarControl,
  }),
  editor("bold", "粗体", <strong>B</strong>, "pinned", "bold"),
  editor("italic", "斜体", <Italic />, "pinned", "italic"),
  editor("heading1", "一级标题", <Heading1 />, "pinned", "heading1"),
  editor("heading2", "二级标题", <Heading2 />, "pinned", "heading2"),
  editor("heading3", "三级标题", <Heading3 />, "pinned", "heading3"),
  editor("bulletList", "无序列表", <List />, "pinned", "bulletList"),
  editor("strike", "删除线", <Strikethrough />, "format", "strike"),
  editor("orderedList", "有序列表", <ListOrdered />, "format", "orderedList"),
  editor("taskList", "任务列表", <ListTodo />, "format"),
  editor("quote", "引用", <Quote />, "format"),
  button("codeBlock", "代码块", <CodeXml />, "format", ({ ws }) => ws.editor.current?.format(CODE_BLOCK_BEFORE, CODE_BLOCK_AFTER)),
  button("table", "表格", <Table2 />, "format", ({ ws }) => ws.editor.current?.insert(TABLE_SKELETON)),
  button("horizontalRule", "分割线", <Minus />, "format", ({ ws }) => ws.editor.current?.insert(HORIZONTAL_RULE)),
  editor("link", "链接", <Link2 />, "insert", "link"),
  button("insertImage", "插入图片", <Image />, "insert", ({ features }) => void features.attachments.uploadAttachments()),
  button("openAttachments", "附件", <Paperclip />, "insert", ({ ws }) => ws.layout.openRight("attachments")),
  button("search", "搜索", <Search />, "view", ({ ws }) => ws.search.focus(), { keys: "Mod-Shift-f" }),
  viewMode("editMode", "edit", "编辑模式", <PenLine />),
  viewMode("splitMode", "split", "双栏模式", <Columns2 />),
  viewMode("previewMode", "preview", "预览模式", <Eye />),
  launcher("openLeft", "打开左侧栏", <PanelLeft />, leftClosed, ({ ws }) => ws.layout.set({ leftOpen: true })),
  launcher("openNotes", "打开文件面板", <PanelRightOpen />, rightClosed, ({ ws }) => ws.layout.openRight("notes")),
  launcher("openAi", "打开 AI", <Sparkles />, rightClosed, ({ ws }) => ws.layout.openRight("ai")),
  launcher("openQuickActions", "打开快捷操作", <Zap />, rightClosed, ({ ws }) => ws.layout.openRight("outline")),
  // The left rail's button; the kind is always "note" from there.
  { id: "newNote", label: { key: "newNote" }, icon: <Plus />, run: ({ features }) => void features.explorer.actions.createNewNote("note") },
];

const byId = new Map(workspaceActions.map((action) => [action.id, action]));

export function workspaceAction(id: WorkspaceActionId): WorkspaceAction {
  return byId.get(id)!;
}

export function actionLabel(action: WorkspaceAction, t: Translator): string {
  return "key" in action.label ? t(action.label.key) : action.label.text;
}
