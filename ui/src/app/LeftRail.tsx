// The left rail: the new-note and close buttons, the recent notes, the
// outline, and at the bottom the AI shortcut and the account menu.

import { memo } from "react";
import { ChevronLeft, Plus, Sparkles } from "lucide-react";
import { AccountMenu } from "../account/AccountMenu";
import { useUiTexts } from "../settings/useSettings";
import { shallowEqual } from "../store/store";
import { useFeatures } from "./features";
import { leftBounds } from "../workspace/layout";
import type { WorkspaceLayout } from "../workspace/layoutStore";
import { OutlineSection } from "./OutlineSection";
import { RecentSection } from "./RecentSection";
import { ResizeHandle } from "./ResizeHandle";
import { useRunAction } from "./useActions";
import { useLayout, useWorkspace } from "../workspace/workspace";

/** The stylesheet hides a collapsed rail; this is its width meanwhile. */
const COLLAPSED_RAIL_WIDTH = 72;

const selectRail = ({ leftOpen, leftWidth }: WorkspaceLayout) => ({ leftOpen, leftWidth });

function RailAccount() {
  const { layout } = useWorkspace();
  const { account, usageStale, signOut } = useFeatures().account;
  if (!account) return null;
  return (
    <AccountMenu
      account={account}
      usageStale={usageStale}
      onOpenSettings={() => layout.openSettings("account")}
      onLogout={() => void signOut()}
    />
  );
}

export const LeftRail = memo(function LeftRail() {
  const { layout } = useWorkspace();
  const { t } = useUiTexts();
  const run = useRunAction();
  const { leftOpen, leftWidth } = useLayout(selectRail, shallowEqual);
  return (
    <aside className={leftOpen ? "rail" : "rail collapsed"} style={{ width: leftOpen ? leftWidth : COLLAPSED_RAIL_WIDTH }}>
      {leftOpen && (
        <>
          <ResizeHandle side="left" width={leftWidth} bounds={leftBounds} onResize={(width) => layout.set({ leftWidth: width })} />
          <div className="sidebar-top">
            <button type="button" className="new-note primary-button" title={t("newNote")} onClick={() => run("newNote")}>
              <Plus aria-hidden="true" />
              <span>{t("newNote")}</span>
            </button>
            <button
              type="button"
              className="icon-button sidebar-close"
              title="关闭左侧栏"
              aria-label="关闭左侧栏"
              onClick={() => layout.set({ leftOpen: false })}
            >
              <ChevronLeft aria-hidden="true" />
            </button>
          </div>
          <RecentSection />
          <OutlineSection />
          <div className="rail-bottom">
            <button type="button" className="sidebar-ai-shortcut" onClick={() => run("openAi")}>
              <Sparkles aria-hidden="true" />
              {t("ai")}
            </button>
            <RailAccount />
          </div>
        </>
      )}
    </aside>
  );
});
