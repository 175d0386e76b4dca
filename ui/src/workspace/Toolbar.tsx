// The editor's toolbar: a pinned row of common commands and one row of the
// chosen category's buttons.

import { memo, type ReactNode } from "react";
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
  Minus,
  PanelLeft,
  PanelRightOpen,
  Paperclip,
  PenLine,
  Quote,
  Search,
  Sparkles,
  Strikethrough,
  Table2,
  Zap,
} from "lucide-react";
import type { RightPanelTab, ViewMode } from "./layout";

export type ToolbarCategory = "format" | "insert" | "view" | "workspace";

export const TABLE_SKELETON = "\n| 列 1 | 列 2 |\n| --- | --- |\n| 内容 | 内容 |\n";
export const CODE_BLOCK_BEFORE = "```\n";
export const CODE_BLOCK_AFTER = "\n```";
export const HORIZONTAL_RULE = "\n---\n";

function isApplePlatform(platform: string): boolean {
  return /Mac|iPhone|iPad|iPod/.test(platform);
}

function currentPlatform(): string {
  return typeof navigator === "undefined" ? "" : navigator.platform ?? "";
}

/** A key binding as the tooltip shows it: "Mod-b" reads Ctrl+b, or ⌘b on Apple systems. */
export function shortcutLabel(binding: string, platform: string = currentPlatform()): string {
  const apple = isApplePlatform(platform);
  return binding
    .replace("Mod-", apple ? "⌘" : "Ctrl+")
    .replace("Alt-", apple ? "⌥" : "Alt+")
    .replace("Shift-", apple ? "⇧" : "Shift+");
}

export interface ToolbarProps {
  shortcuts: Readonly<Record<string, string>>;
  category: ToolbarCategory;
  onCategory: (category: ToolbarCategory) => void;
  viewMode: string;
  onViewMode: (mode: ViewMode) => void;
  leftOpen: boolean;
  rightOpen: boolean;
  onCommand: (id: string) => void;
  onFormat: (before: string, after: string) => void;
  onInsert: (text: string) => void;
  onInsertImage: () => void;
  onOpenAttachments: () => void;
  onSearch: () => void;
  onOpenLeft: () => void;
  onOpenRight: (tab: RightPanelTab) => void;
  /** The voice input button, placed first in the pinned group. */
  voiceButton?: ReactNode;
}

interface ButtonSpec {
  icon: ReactNode;
  text: string;
  shortcut?: string;
  onClick: () => void;
  className?: string;
  label?: boolean;
}

const categories: { id: ToolbarCategory; text: string }[] = [
  { id: "format", text: "更多格式" },
  { id: "insert", text: "插入" },
  { id: "view", text: "视图" },
  { id: "workspace", text: "工作区" },
];

/** Rendered again only when one of its properties changes, not on every keystroke of the note. */
export const Toolbar = memo(function Toolbar(props: ToolbarProps) {
  const { shortcuts, onCommand } = props;
  const tooltip = (text: string, shortcut?: string) => {
    const binding = shortcut ? shortcuts[shortcut] : undefined;
    return binding ? `${text} (${shortcutLabel(binding)})` : text;
  };
  const command = (id: string, icon: ReactNode, text: string, shortcut?: string): ButtonSpec => ({
    icon,
    text,
    shortcut,
    onClick: () => onCommand(id),
  });
  const render = (spec: ButtonSpec) => (
    <button
      key={spec.text}
      type="button"
      className={spec.className}
      title={tooltip(spec.text, spec.shortcut)}
      aria-label={spec.text}
      onClick={spec.onClick}
    >
      {spec.icon}
    </button>
  );

  const pinned: ButtonSpec[] = [
    command("bold", <strong>B</strong>, "粗体", "bold"),
    command("italic", <Italic />, "斜体", "italic"),
    command("heading1", <Heading1 />, "一级标题", "heading1"),
    command("heading2", <Heading2 />, "二级标题", "heading2"),
    command("heading3", <Heading3 />, "三级标题", "heading3"),
    command("bulletList", <List />, "无序列表", "bulletList"),
  ];
  const viewButton = (mode: ViewMode, icon: ReactNode, text: string): ButtonSpec => ({
    icon,
    text,
    onClick: () => props.onViewMode(mode),
    className: props.viewMode === mode ? "active" : undefined,
  });
  const launcher = (icon: ReactNode, text: string, visible: boolean, onClick: () => void): ButtonSpec => ({
    icon,
    text,
    onClick,
    className: visible ? "sidebar-launcher visible" : "sidebar-launcher",
  });
  const rows: Record<ToolbarCategory, ButtonSpec[]> = {
    format: [
      command("strike", <Strikethrough />, "删除线", "strike"),
      command("orderedList", <ListOrdered />, "有序列表", "orderedList"),
      command("taskList", <ListTodo />, "任务列表"),
      command("quote", <Quote />, "引用"),
      { icon: <CodeXml />, text: "代码块", onClick: () => props.onFormat(CODE_BLOCK_BEFORE, CODE_BLOCK_AFTER) },
      { icon: <Table2 />, text: "表格", onClick: () => props.onInsert(TABLE_SKELETON) },
      { icon: <Minus />, text: "分割线", onClick: () => props.onInsert(HORIZONTAL_RULE) },
    ],
    insert: [
      command("link", <Link2 />, "链接", "link"),
      { icon: <Image />, text: "插入图片", onClick: props.onInsertImage },
      { icon: <Paperclip />, text: "附件", onClick: props.onOpenAttachments },
    ],
    view: [
      { icon: <Search />, text: "搜索", onClick: props.onSearch },
      viewButton("edit", <PenLine />, "编辑模式"),
      viewButton("split", <Columns2 />, "双栏模式"),
      viewButton("preview", <Eye />, "预览模式"),
    ],
    workspace: [
      launcher(<PanelLeft />, "打开左侧栏", !props.leftOpen, props.onOpenLeft),
      launcher(<PanelRightOpen />, "打开文件面板", !props.rightOpen, () => props.onOpenRight("notes")),
      launcher(<Sparkles />, "打开 AI", !props.rightOpen, () => props.onOpenRight("ai")),
      launcher(<Zap />, "打开快捷操作", !props.rightOpen, () => props.onOpenRight("outline")),
    ],
  };

  return (
    <div className="toolbar plugin-toolbar">
      <div className="toolbar-primary-row">
        <div className="toolbar-pinned">
          {props.voiceButton}
          {pinned.map(render)}
        </div>
        <div className="toolbar-category-tabs" role="group" aria-label="工具分类">
          {categories.map((category) => (
            <button
              key={category.id}
              type="button"
              aria-pressed={props.category === category.id}
              onClick={() => props.onCategory(category.id)}
            >
              {category.text}
            </button>
          ))}
        </div>
      </div>
      <div className="toolbar-detail-row">{rows[props.category].map(render)}</div>
    </div>
  );
});
