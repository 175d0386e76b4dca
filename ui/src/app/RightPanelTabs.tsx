// The right panel's tab list with keyboard navigation, and its close button.
// A panel too narrow for the tabs' labels shows their icons alone; each tab
// keeps its label as its tooltip and accessible name.

import { memo, useRef, type KeyboardEvent, type ReactNode } from "react";
import { FileText, Paperclip, Sparkles, X, Zap } from "lucide-react";
import { useLabelFit } from "./labelFit";
import { rightPanelTabs, type RightPanelTab } from "../workspace/layout";

export interface RightPanelTabsProps {
  active: RightPanelTab;
  aiLabel: string;
  onSelect: (tab: RightPanelTab) => void;
  onClose: () => void;
}

const tabText: Record<RightPanelTab, string> = {
  notes: "笔记文件",
  ai: "AI",
  outline: "快捷操作",
  attachments: "附件",
};

const tabIcon: Record<RightPanelTab, ReactNode> = {
  notes: <FileText aria-hidden="true" />,
  ai: <Sparkles aria-hidden="true" />,
  outline: <Zap aria-hidden="true" />,
  attachments: <Paperclip aria-hidden="true" />,
};

/** The tab that a navigation key leads to from `from`, or null for other keys. */
export function nextTab(from: RightPanelTab, key: string): RightPanelTab | null {
  const count = rightPanelTabs.length;
  const index = rightPanelTabs.indexOf(from);
  switch (key) {
    case "ArrowRight":
      return rightPanelTabs[(index + 1) % count]!;
    case "ArrowLeft":
      return rightPanelTabs[(index - 1 + count) % count]!;
    case "Home":
      return rightPanelTabs[0]!;
    case "End":
      return rightPanelTabs[count - 1]!;
    default:
      return null;
  }
}

export const RightPanelTabs = memo(function RightPanelTabs({ active, aiLabel, onSelect, onClose }: RightPanelTabsProps) {
  const buttons = useRef(new Map<RightPanelTab, HTMLButtonElement>());
  const label = (tab: RightPanelTab) => (tab === "ai" ? aiLabel : tabText[tab]);
  const [row, compact] = useLabelFit<HTMLDivElement>(rightPanelTabs.map(label).join("\n"));

  const onKeyDown = (tab: RightPanelTab) => (event: KeyboardEvent<HTMLButtonElement>) => {
    const next = nextTab(tab, event.key);
    if (!next) return;
    event.preventDefault();
    onSelect(next);
    requestAnimationFrame(() => buttons.current.get(next)?.focus());
  };

  return (
    <div ref={row} className={compact ? "panel-tabs compact" : "panel-tabs"} role="tablist" aria-label="Vault Explorer">
      {rightPanelTabs.map((tab) => {
        const selected = tab === active;
        return (
          <button
            key={tab}
            ref={(element) => {
              if (element) buttons.current.set(tab, element);
              else buttons.current.delete(tab);
            }}
            type="button"
            role="tab"
            data-tab={tab}
            aria-selected={selected}
            tabIndex={selected ? 0 : -1}
            title={label(tab)}
            className={[tab === "attachments" ? "attachments-tab" : "", selected ? "active" : ""].filter(Boolean).join(" ") || undefined}
            onClick={() => onSelect(tab)}
            onKeyDown={onKeyDown(tab)}
          >
            {tabIcon[tab]}
            <span>{label(tab)}</span>
          </button>
        );
      })}
      <button type="button" className="close-panel" title="关闭右侧栏" aria-label="关闭右侧栏" onClick={onClose}>
        <X aria-hidden="true" />
      </button>
    </div>
  );
});
