// The top bar's search: the field bound to the workspace's search text, and
// below it the hits of the full-text search; a hit opens its note at its line.

import { useUiTexts } from "../settings/useSettings";
import { useStore } from "../store/useStore";
import { useFeatures } from "../app/features";
import { useWorkspace } from "../workspace/workspace";
import { SearchField } from "./SearchField";
import { SearchResults } from "./SearchResults";

export function TopBarSearch() {
  const { search } = useWorkspace();
  const { explorer, preview } = useFeatures();
  const { t } = useUiTexts();
  const text = useStore(search);
  const { hits, searching } = useStore(explorer.search);
  return (
    <SearchField value={text} onChange={search.setText} placeholder={t("search")} inputRef={search.input}>
      <SearchResults text={text} hits={hits} searching={searching} label={t} onOpen={(hit) => void preview.openSearchHit(hit)} />
    </SearchField>
  );
}
