// The editor's toolbar: a pinned row of common commands and one row of the
// chosen category's buttons.

import { memo } from "react";
import { shortcutLabel } from "../editor/shortcutLabel";
import { useSettings, useUiTexts } from "../settings/useSettings";
import { shallowEqual } from "../store/store";
import { actionLabel, workspaceActions, type ToolbarLayout, type ToolbarPlace, type WorkspaceAction } from "./actions";
import type { ToolbarCategory, WorkspaceLayout } from "../workspace/layoutStore";
import { useRunAction } from "./useActions";
import { useLayout, useWorkspace } from "../workspace/workspace";

const categories: { id: ToolbarCategory; text: string }[] = [
  { id: "format", text: "更多格式" },
  { id: "insert", text: "插入" },
  { id: "view", text: "视图" },
  { id: "workspace", text: "工作区" },
];

const rows = new Map<ToolbarPlace, WorkspaceAction[]>();
for (const action of workspaceActions) {
  if (action.toolbar) rows.set(action.toolbar, [...(rows.get(action.toolbar) ?? []), action]);
}

const selectLook = ({ viewMode, leftOpen, rightOpen, toolbarCategory }: WorkspaceLayout) => ({
  viewMode,
  leftOpen,
  rightOpen,
  toolbarCategory,
});

/** The rows of the action table that have a toolbar place; it renders again only when what it shows changes. */
export const Toolbar = memo(function Toolbar() {
  const { layout } = useWorkspace();
  const { t } = useUiTexts();
  const shortcuts = useSettings((settings) => settings.shortcuts);
  const look: ToolbarLayout & { toolbarCategory: ToolbarCategory } = useLayout(selectLook, shallowEqual);
  const run = useRunAction();

  const render = (action: WorkspaceAction) => {
    if (action.control) return <action.control key={action.id} />;
    const label = actionLabel(action, t);
    const binding = action.shortcut ? shortcuts[action.shortcut] : undefined;
    return (
      <button
        key={action.id}
        type="button"
        className={action.className?.(look)}
        title={binding ? `${label} (${shortcutLabel(binding)})` : label}
        aria-label={label}
        onClick={() => run(action)}
      >
        {action.icon}
      </button>
    );
  };

  return (
    <div className="toolbar plugin-toolbar">
      <div className="toolbar-primary-row">
        <div className="toolbar-pinned">{rows.get("pinned")?.map(render)}</div>
        <div className="toolbar-category-tabs" role="group" aria-label="工具分类">
          {categories.map((category) => (
            <button
              key={category.id}
              type="button"
              aria-pressed={look.toolbarCategory === category.id}
              onClick={() => layout.set({ toolbarCategory: category.id })}
            >
              {category.text}
            </button>
          ))}
        </div>
      </div>
      <div className="toolbar-detail-row">{rows.get(look.toolbarCategory)?.map(render)}</div>
    </div>
  );
});
