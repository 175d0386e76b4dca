// A key binding written for people, as the tooltips and the search field's
// hint show it.

function isApplePlatform(platform: string): boolean {
  return /Mac|iPhone|iPad|iPod/.test(platform);
}

function currentPlatform(): string {
  return typeof navigator === "undefined" ? "" : navigator.platform ?? "";
}

/** A key binding as the tooltip shows it: "Mod-b" reads Ctrl+b, or ⌘b on Apple systems. */
export function shortcutLabel(binding: string, platform: string = currentPlatform()): string {
  const apple = isApplePlatform(platform);
  return binding
    .replace("Mod-", apple ? "⌘" : "Ctrl+")
    .replace("Alt-", apple ? "⌥" : "Alt+")
    .replace("Shift-", apple ? "⇧" : "Shift+");
}
