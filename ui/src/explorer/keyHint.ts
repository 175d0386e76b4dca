// The search field's key hint, written the way the toolbar writes shortcuts.

import { shortcutLabel } from "../editor/shortcutLabel";

/** The binding that focuses the search field. */
export const SEARCH_BINDING = "Shift-Mod-F";

/** "⇧⌘F" on Apple systems, "Shift+Ctrl+F" elsewhere. */
export function searchKeyHint(platform?: string): string {
  return shortcutLabel(SEARCH_BINDING, platform);
}
