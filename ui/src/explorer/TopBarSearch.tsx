// The top bar's search: the field bound to the workspace's search text, and
// below it the hits of the full-text search; a hit opens its note at its line.

import type { SearchHit } from "../api/types";
import { useUiTexts } from "../settings/useSettings";
import { useStore } from "../store/useStore";
import { useWorkspace } from "../workspace/workspace";
import type { SearchController } from "./search";
import { SearchField } from "./SearchField";
import { SearchResults } from "./SearchResults";

export interface TopBarSearchProps {
  /** The full-text search that follows the search text. */
  results: SearchController;
  /** Opens a hit's note at its line. */
  onOpenHit: (hit: SearchHit) => void;
}

export function TopBarSearch({ results, onOpenHit }: TopBarSearchProps) {
  const { search } = useWorkspace();
  const { t } = useUiTexts();
  const text = useStore(search);
  const { hits, searching } = useStore(results);
  return (
    <SearchField value={text} onChange={search.setText} placeholder={t("search")} inputRef={search.input}>
      <SearchResults text={text} hits={hits} searching={searching} label={t} onOpen={onOpenHit} />
    </SearchField>
  );
}
