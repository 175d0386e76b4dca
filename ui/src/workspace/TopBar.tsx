// The workspace column's top bar: the search box, and the button that opens
// the right panel again while it is closed.

import { memo } from "react";
import { PanelRightOpen } from "lucide-react";
import { useUiTexts } from "../settings/useSettings";
import { useStore } from "../store/useStore";
import { useLayout, useWorkspace } from "./workspace";

function SearchBoxField() {
  const { search } = useWorkspace();
  const { t } = useUiTexts();
  const text = useStore(search);
  return (
    <div className="search-wrap">
      <input
        ref={search.input}
        className="search"
        type="search"
        placeholder={t("search")}
        aria-label={t("search")}
        value={text}
        onChange={(event) => search.setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            search.setText("");
            event.currentTarget.blur();
          }
        }}
      />
    </div>
  );
}

export const TopBar = memo(function TopBar() {
  const { layout } = useWorkspace();
  const rightOpen = useLayout((state) => state.rightOpen);
  return (
    <div className="topbar">
      <SearchBoxField />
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
