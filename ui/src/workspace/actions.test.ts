import { matchesKeys } from "./actions";

const event = (key: string, held: { ctrl?: boolean; meta?: boolean; alt?: boolean; shift?: boolean } = {}) => ({
  key,
  ctrlKey: held.ctrl ?? false,
  metaKey: held.meta ?? false,
  altKey: held.alt ?? false,
  shiftKey: held.shift ?? false,
});

test.each([
  ["Mod-Shift-f", event("F", { ctrl: true, shift: true }), true],
  ["Mod-Shift-f", event("f", { meta: true, shift: true }), true],
  ["Mod-Shift-f", event("f", { ctrl: true }), false],
  ["Mod-Shift-f", event("f", { shift: true }), false],
  ["Mod-Shift-f", event("f", { ctrl: true, shift: true, alt: true }), false],
  ["Mod-Shift-f", event("g", { ctrl: true, shift: true }), false],
  ["Alt-1", event("1", { alt: true }), true],
])("%s matches %j: %s", (binding, pressed, matches) => {
  expect(matchesKeys(binding, pressed)).toBe(matches);
});
