// The workspace column's top bar: the search box, and the button that opens
// the right panel again while it is closed.

import { memo } from "react";
import { PanelRightOpen } from "lucide-react";
import { TopBarSearch } from "../explorer/TopBarSearch";
import { useLayout, useWorkspace } from "../workspace/workspace";
import { useFeatures } from "./features";

export const TopBar = memo(function TopBar() {
  const { layout } = useWorkspace();
  const { explorer, preview } = useFeatures();
  const rightOpen = useLayout((state) => state.rightOpen);
  return (
    <div className="topbar">
      <TopBarSearch results={explorer.search} onOpenHit={(hit) => void preview.openSearchHit(hit)} />
      {!rightOpen && (
        <button
          type="button"
          className="panel-reopen"
          title="打开右侧栏"
          aria-label="打开右侧栏"
          onClick={() => layout.set({ rightOpen: true })}
        >
          <PanelRightOpen aria-hidden="true" />
        </button>
      )}
    </div>
  );
});
