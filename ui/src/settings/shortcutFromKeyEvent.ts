// Turns a key press in a shortcut field into a binding in the editor's
// notation ("Mod-Alt-Shift-key"), for the settings dialog's shortcut grid.

import { bindingOfKeyPress, type KeyPress } from "../editor/keyNames";

/** The parts of a keyboard event that a binding is read from. */
export interface ShortcutKeyPress extends KeyPress {
  preventDefault(): void;
}

const MODIFIER_KEYS = new Set(["Meta", "Control", "Alt", "Shift"]);
const CLEARING_KEYS = new Set(["Backspace", "Delete"]);

/**
 * The binding of a key press: a binding, "" to clear the field's binding, or
 * undefined to leave it as it was (a modifier pressed alone). The binding is
 * the name the editor's keymap fires for the press, so a shifted digit with
 * Mod or Alt records its digit ("Mod-Shift-8"), as the default bindings do.
 * The default action is always prevented, so Tab is recorded instead of
 * moving the focus.
 */
export function shortcutFromKeyEvent(event: ShortcutKeyPress): string | undefined {
  event.preventDefault();
  if (CLEARING_KEYS.has(event.key)) return "";
  if (MODIFIER_KEYS.has(event.key)) return undefined;
  return bindingOfKeyPress(event);
}
