import { shortcutFromKeyEvent } from "./shortcutFromKeyEvent";

function press(key: string, mods: Partial<Record<"meta" | "ctrl" | "alt" | "shift", boolean>> = {}) {
  const preventDefault = vi.fn();
  const result = shortcutFromKeyEvent({
    key,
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
    ["Shift", { shift: true }, undefined],
    ["Control", { ctrl: true }, undefined],
    ["Meta", { meta: true }, undefined],
    ["Alt", { alt: true, ctrl: true }, undefined],
    // Backspace and Delete clear it, with or without modifiers
    ["Backspace", {}, ""],
    ["Delete", { ctrl: true }, ""],
    // Tab and Space are recorded by name
    ["Tab", {}, "Tab"],
    ["Tab", { shift: true }, "Shift-Tab"],
    [" ", { ctrl: true }, "Mod-Space"],
    // one character: lower-cased; Meta and Control are both Mod; parts in order
    ["B", { ctrl: true, shift: true }, "Mod-Shift-b"],
    ["k", { meta: true }, "Mod-k"],
    ["1", { ctrl: true, alt: true }, "Mod-Alt-1"],
    ["x", { meta: true, ctrl: true, alt: true, shift: true }, "Mod-Alt-Shift-x"],
    // a shifted digit records the symbol the layout puts on it
    ["*", { ctrl: true, shift: true }, "Mod-Shift-*"],
    ["!", { shift: true }, "Shift-!"],
    ["Ä", { alt: true }, "Alt-ä"],
    // named keys stay as named
    ["Enter", { ctrl: true }, "Mod-Enter"],
    ["ArrowUp", { alt: true }, "Alt-ArrowUp"],
    ["F5", {}, "F5"],
    ["Escape", {}, "Escape"],
  ] as const)("%j with %j gives %j", (key, mods, binding) => {
    const { result, prevented } = press(key, mods);
    expect(result).toBe(binding);
    expect(prevented).toBe(true);
  });
});
