import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { shortcutKeymap } from "./commands";
import { bindingOfKeyPress, firesBinding, type KeyPress } from "./keyNames";

type Held = Partial<Record<"ctrl" | "meta" | "alt" | "shift", boolean>>;

const press = (key: string, keyCode: number | undefined, held: Held = {}): KeyPress => ({
  key,
  keyCode,
  ctrlKey: held.ctrl ?? false,
  metaKey: held.meta ?? false,
  altKey: held.alt ?? false,
  shiftKey: held.shift ?? false,
});

/** Whether the editor, given only this binding for bold, bolds on the press. */
function editorFires(binding: string, pressed: KeyPress): boolean {
  const view = new EditorView({
    state: EditorState.create({ doc: "x", selection: EditorSelection.single(0, 1), extensions: [shortcutKeymap({ bold: binding })] }),
    parent: document.body,
  });
  const { ctrlKey, metaKey, altKey, shiftKey, key, keyCode } = pressed;
  view.contentDOM.dispatchEvent(
    new KeyboardEvent("keydown", { key, keyCode, ctrlKey, metaKey, altKey, shiftKey, bubbles: true, cancelable: true }),
  );
  const bolded = view.state.doc.toString() === "**x**";
  view.destroy();
  return bolded;
}

describe("a recorded binding is one the editor and the window's key handler fire", () => {
  test.each([
    // every default binding is what its press records (a US layout)
    ["Ctrl+B", "Mod-b", press("b", 66, { ctrl: true })],
    ["Ctrl+I", "Mod-i", press("i", 73, { ctrl: true })],
    ["Ctrl+Shift+X", "Mod-Shift-x", press("X", 88, { ctrl: true, shift: true })],
    ["Ctrl+K", "Mod-k", press("k", 75, { ctrl: true })],
    ["Ctrl+Alt+1", "Mod-Alt-1", press("1", 49, { ctrl: true, alt: true })],
    ["Ctrl+Shift+8, which types *", "Mod-Shift-8", press("*", 56, { ctrl: true, shift: true })],
    ["Ctrl+Shift+7, which types &", "Mod-Shift-7", press("&", 55, { ctrl: true, shift: true })],
    // a shifted key with Mod or Alt records the key's unshifted character
    ["Ctrl+Alt+Shift+1, which types !", "Mod-Alt-Shift-1", press("!", 49, { ctrl: true, alt: true, shift: true })],
    ["Alt+Shift+/, which types ?", "Alt-Shift-/", press("?", 191, { alt: true, shift: true })],
    ["Ctrl+Shift+7 on a German layout, which types /", "Mod-Shift-7", press("/", 55, { ctrl: true, shift: true })],
    ["Ctrl+Shift+8 on a French layout, whose digits are shifted", "Mod-Shift-8", press("8", 56, { ctrl: true, shift: true })],
    // without Mod or Alt the editor reads the typed character with Shift
    ["Shift+1, which types !", "Shift-!", press("!", 49, { shift: true })],
    ["Shift+A, which types A", "Shift-A", press("A", 65, { shift: true })],
    // a letter in lower case, also under Caps Lock; other characters as typed
    ["Ctrl+B under Caps Lock", "Mod-b", press("B", 66, { ctrl: true })],
    ["Alt+ä", "Alt-ä", press("ä", 222, { alt: true })],
    // named keys with every held modifier
    ["Ctrl+Space", "Mod-Space", press(" ", 32, { ctrl: true })],
    ["Shift+Tab", "Shift-Tab", press("Tab", 9, { shift: true })],
    ["Ctrl+Shift+Enter", "Mod-Shift-Enter", press("Enter", 13, { ctrl: true, shift: true })],
    ["Alt+ArrowUp", "Alt-ArrowUp", press("ArrowUp", 38, { alt: true })],
    ["F5", "F5", press("F5", 116)],
  ])("%s records %s", (_, binding, pressed) => {
    expect(bindingOfKeyPress(pressed)).toBe(binding);
    expect(editorFires(binding, pressed)).toBe(true);
    expect(firesBinding(binding, pressed)).toBe(true);
  });
});

describe("the window's key handler", () => {
  // Mod is Ctrl or Cmd in the window; "same in the editor" rows check that the editor agrees.
  test.each([
    ["Mod-Shift-f", press("F", 70, { ctrl: true, shift: true }), true, "same in the editor"],
    ["Mod-Shift-f", press("F", undefined, { ctrl: true, shift: true }), true, ""],
    ["Mod-Shift-f", press("f", 70, { meta: true, shift: true }), true, ""],
    ["Mod-Shift-f", press("f", 70, { ctrl: true }), false, "same in the editor"],
    ["Mod-Shift-f", press("F", 70, { shift: true }), false, "same in the editor"],
    ["Mod-Shift-f", press("F", 70, { ctrl: true, shift: true, alt: true }), false, "same in the editor"],
    ["Mod-Shift-f", press("G", 71, { ctrl: true, shift: true }), false, "same in the editor"],
    ["Alt-1", press("1", 49, { alt: true }), true, "same in the editor"],
    ["Mod-Shift-8", press("*", 56, { ctrl: true, shift: true }), true, "same in the editor"],
    // the typed symbol without Shift is also a name of the press; with Shift it is none
    ["Mod-*", press("*", 56, { ctrl: true, shift: true }), true, "same in the editor"],
    ["Mod-Shift-*", press("*", 56, { ctrl: true, shift: true }), false, "same in the editor"],
    ["Mod--", press("-", 189, { ctrl: true }), true, "same in the editor"],
    ["Hyper-f", press("f", 70, { ctrl: true }), false, ""],
  ])("%s on %j: %s %s", (binding, pressed, fires, editorToo) => {
    expect(firesBinding(binding, pressed)).toBe(fires);
    if (editorToo) expect(editorFires(binding, pressed)).toBe(fires);
  });
});
