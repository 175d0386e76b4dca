import { shortcutLabel } from "./shortcutLabel";

test.each([
  ["Mod-b", "Win32", "Ctrl+b"],
  ["Mod-Alt-1", "Linux x86_64", "Ctrl+Alt+1"],
  ["Mod-Shift-x", "Win32", "Ctrl+Shift+x"],
  ["Mod-b", "MacIntel", "⌘b"],
  ["Mod-Shift-8", "iPhone", "⌘⇧8"],
  ["Mod-Alt-2", "iPad", "⌘⌥2"],
  // Only the first occurrence of each modifier is rewritten.
  ["Mod-Mod-k", "Win32", "Ctrl+Mod-k"],
  ["F5", "Win32", "F5"],
])("%s on %s reads %s", (binding, platform, label) => {
  expect(shortcutLabel(binding, platform)).toBe(label);
});
