import { shortcutFromKeyEvent } from "./shortcutFromKeyEvent";

function press(key: string, keyCode: number, mods: Partial<Record<"meta" | "ctrl" | "alt" | "shift", boolean>> = {}) {
  const preventDefault = vi.fn();
  const result = shortcutFromKeyEvent({
    key,
    keyCode,
    metaKey: mods.meta ?? false,
    ctrlKey: mods.ctrl ?? false,
    altKey: mods.alt ?? false,
    shiftKey: mods.shift ?? false,
    preventDefault,
  });
  return { result, prevented: preventDefault.mock.calls.length === 1 };
}

describe("shortcutFromKeyEvent", () => {
  test.each([
    // modifiers alone leave the binding
    ["Shift", 16, { shift: true }, undefined],
    ["Control", 17, { ctrl: true }, undefined],
    ["Meta", 91, { meta: true }, undefined],
    ["Alt", 18, { alt: true, ctrl: true }, undefined],
    // Backspace and Delete clear it, with or without modifiers
    ["Backspace", 8, {}, ""],
    ["Delete", 46, { ctrl: true }, ""],
    // Tab and Space are recorded by name
    ["Tab", 9, {}, "Tab"],
    ["Tab", 9, { shift: true }, "Shift-Tab"],
    [" ", 32, { ctrl: true }, "Mod-Space"],
    // one character: lower-cased; Meta and Control are both Mod; parts in order
    ["B", 66, { ctrl: true, shift: true }, "Mod-Shift-b"],
    ["k", 75, { meta: true }, "Mod-k"],
    ["1", 49, { ctrl: true, alt: true }, "Mod-Alt-1"],
    ["X", 88, { meta: true, ctrl: true, alt: true, shift: true }, "Mod-Alt-Shift-x"],
    // a shifted digit with Mod or Alt records the digit, which the editor fires; alone, the symbol
    ["*", 56, { ctrl: true, shift: true }, "Mod-Shift-8"],
    ["!", 49, { shift: true }, "Shift-!"],
    ["ä", 222, { alt: true }, "Alt-ä"],
    // named keys stay as named
    ["Enter", 13, { ctrl: true }, "Mod-Enter"],
    ["ArrowUp", 38, { alt: true }, "Alt-ArrowUp"],
    ["F5", 116, {}, "F5"],
    ["Escape", 27, {}, "Escape"],
  ] as const)("%j (%i) with %j gives %j", (key, keyCode, mods, binding) => {
    const { result, prevented } = press(key, keyCode, mods);
    expect(result).toBe(binding);
    expect(prevented).toBe(true);
  });
});
