// How the editor's keymap names a key press, in the bindings' notation
// ("Mod-Alt-Shift-key"). A character key is looked up without Shift by the
// character it gives; with Mod or Alt held also by the character its key
// gives unshifted (so Ctrl+Shift+8 is "Mod-Shift-8", never "Mod-Shift-*");
// otherwise with Shift by the character itself. The shortcut recorder and
// the window's key handler both read presses this way, so a recorded binding
// is one the editor fires and the window's bindings fire as the editor's do.

/** The parts of a keyboard event that its names are read from. */
export interface KeyPress {
  key: string;
  /** The legacy key code, which names the physical key's unshifted character. */
  keyCode?: number;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** Unshifted characters of the punctuation keys, by key code (two codes for some, as browsers differ). */
const PUNCTUATION: Readonly<Record<number, string>> = {
  59: ";",
  61: "=",
  173: "-",
  186: ";",
  187: "=",
  188: ",",
  189: "-",
  190: ".",
  191: "/",
  192: "`",
  219: "[",
  220: "\\",
  221: "]",
  222: "'",
};

/** The character a key gives without Shift, as its key code names it. */
function unshifted(keyCode: number | undefined): string | undefined {
  if (keyCode === undefined) return undefined;
  if (keyCode >= 48 && keyCode <= 57) return String.fromCharCode(keyCode);
  if (keyCode >= 65 && keyCode <= 90) return String.fromCharCode(keyCode + 32);
  return PUNCTUATION[keyCode];
}

interface Binding {
  mod: boolean;
  alt: boolean;
  shift: boolean;
  key: string;
}

function written({ mod, alt, shift, key }: Binding): string {
  return [mod && "Mod", alt && "Alt", shift && "Shift", key === " " ? "Space" : key].filter(Boolean).join("-");
}

/** A binding's parts; undefined for a modifier the notation does not know. */
function parsed(binding: string): Binding | undefined {
  const parts = binding.split(/-(?!$)/);
  const key = parts.pop()!;
  const held = new Set(parts);
  if ([...held].some((part) => part !== "Mod" && part !== "Alt" && part !== "Shift")) return undefined;
  return { mod: held.has("Mod"), alt: held.has("Alt"), shift: held.has("Shift"), key: key === "Space" ? " " : key };
}

const isCharacter = (key: string) => [...key].length === 1 && key !== " ";

/** The bindings the editor's keymap looks the press up by, in its order. */
function pressBindings(press: KeyPress): Binding[] {
  const mod = press.ctrlKey || press.metaKey;
  const { altKey: alt, shiftKey: shift, key } = press;
  if (!isCharacter(key)) return [{ mod, alt, shift, key }];
  const bindings = [{ mod, alt, shift: false, key }];
  const base = unshifted(press.keyCode);
  if ((mod || alt) && base !== undefined && base !== key) bindings.push({ mod, alt, shift, key: base });
  else if (shift) bindings.push({ mod, alt, shift: true, key });
  return bindings;
}

/** The names the editor's keymap looks the press up by, in its order. */
export const keyPressNames = (press: KeyPress): string[] => pressBindings(press).map(written);

/**
 * The binding a press records: the name that carries every held modifier,
 * with a letter in lower case where the editor looks it up so.
 */
export function bindingOfKeyPress(press: KeyPress): string {
  const names = keyPressNames(press);
  if (press.shiftKey) return names[names.length - 1]!;
  const [first] = pressBindings(press) as [Binding];
  const lower = written({ ...first, key: first.key.toLowerCase() });
  return names.includes(lower) ? lower : written(first);
}

/** Whether the press fires the binding: one of its names has the binding's modifiers and, in either case, its key. */
export function firesBinding(binding: string, press: KeyPress): boolean {
  const wanted = parsed(binding);
  if (!wanted) return false;
  const key = wanted.key.toLowerCase();
  return pressBindings(press).some(
    (got) => got.mod === wanted.mod && got.alt === wanted.alt && got.shift === wanted.shift && got.key.toLowerCase() === key,
  );
}
