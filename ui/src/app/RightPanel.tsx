// The right panel, while it is open: its resize handle, the tab list and the
// selected tab's content.

import { memo } from "react";
import { useUiTexts } from "../settings/useSettings";
import { shallowEqual } from "../store/store";
import { rightBounds } from "../workspace/layout";
import type { WorkspaceLayout } from "../workspace/layoutStore";
import { ResizeHandle } from "./ResizeHandle";
import { RightPanelTabs } from "./RightPanelTabs";
import { rightPanels } from "./rightPanels";
import { useLayout, useWorkspace } from "../workspace/workspace";

const selectPanel = ({ rightOpen, rightWidth, rightTab }: WorkspaceLayout) => ({ rightOpen, rightWidth, rightTab });

export const RightPanel = memo(function RightPanel() {
  const { layout } = useWorkspace();
  const { t } = useUiTexts();
  const { rightOpen, rightWidth, rightTab } = useLayout(selectPanel, shallowEqual);
  if (!rightOpen) return null;
  const Content = rightPanels[rightTab];
  return (
    <aside className="context-panel" style={{ width: rightWidth }} aria-label="Vault Explorer">
      <ResizeHandle side="right" width={rightWidth} bounds={rightBounds} onResize={(width) => layout.set({ rightWidth: width })} />
      <RightPanelTabs
        active={rightTab}
        aiLabel={t("ai")}
        onSelect={(tab) => layout.set({ rightTab: tab })}
        onClose={() => layout.set({ rightOpen: false })}
      />
      <div className="context-panel-content" role="tabpanel">
        {Content && <Content />}
      </div>
    </aside>
  );
});
