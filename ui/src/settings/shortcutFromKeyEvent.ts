// Turns a key press in a shortcut field into a binding in the editor's
// notation ("Mod-Alt-Shift-key"), for the settings dialog's shortcut grid.

/** The parts of a keyboard event that a binding is read from. */
export interface ShortcutKeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  preventDefault(): void;
}

const MODIFIER_KEYS = new Set(["Meta", "Control", "Alt", "Shift"]);
const CLEARING_KEYS = new Set(["Backspace", "Delete"]);

function keyPart(key: string): string {
  if (key === " ") return "Space";
  // One character (one code point, so an astral symbol counts as one) is the
  // produced character, lower-cased; anything longer is a named key.
  return [...key].length === 1 ? key.toLowerCase() : key;
}

/**
 * The binding of a key press: a binding, "" to clear the field's binding, or
 * undefined to leave it as it was (a modifier pressed alone). The default
 * action is always prevented, so Tab is recorded instead of moving the focus.
 */
export function shortcutFromKeyEvent(event: ShortcutKeyPress): string | undefined {
  event.preventDefault();
  if (CLEARING_KEYS.has(event.key)) return "";
  if (MODIFIER_KEYS.has(event.key)) return undefined;
  const parts: string[] = [];
  if (event.metaKey || event.ctrlKey) parts.push("Mod");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  parts.push(keyPart(event.key));
  return parts.join("-");
}
