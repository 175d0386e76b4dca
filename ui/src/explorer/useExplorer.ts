import { useEffect, useState } from "react";
import type { Workspace } from "../workspace/workspace";
import { createExplorerFeature, type ExplorerFeature } from "./explorerFeature";

/** The explorer feature for the page's life; its search follows the search text while the page is mounted. */
export function useExplorer(ws: Workspace): ExplorerFeature {
  const [feature] = useState(() => createExplorerFeature(ws));
  useEffect(() => feature.connect(), [feature]);
  return feature;
}
