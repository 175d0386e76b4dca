// Applies the theme and the editor's font settings to the page's root element.

import type { AppSettings } from "../model/settings";

export type AppearanceSettings = Pick<AppSettings, "theme" | "editorFont" | "editorFontSize" | "editorLineHeight">;

const DARK_QUERY = "(prefers-color-scheme: dark)";

export function editorFontFamily(font: string): string {
  if (font === "serif") return "Georgia, 'Noto Serif SC', 'Noto Serif CJK SC', 'Noto Color Emoji', serif";
  if (font === "mono") return "'SFMono-Regular', Consolas, monospace";
  return "'DM Sans', 'Noto Sans CJK SC', 'Noto Color Emoji', system-ui, sans-serif";
}

let stopFollowingSystem: (() => void) | undefined;

function systemQuery(): MediaQueryList | undefined {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : undefined;
}

/**
 * Sets `data-theme` and the editor variables on the root element. With the
 * theme "system" the attribute follows the system's colour scheme until the
 * next call.
 */
export function applyAppearance(settings: AppearanceSettings, root: HTMLElement = document.documentElement): void {
  stopFollowingSystem?.();
  stopFollowingSystem = undefined;

  if (settings.theme === "system") {
    const query = systemQuery();
    const update = () => root.setAttribute("data-theme", query?.matches ? "dark" : "light");
    update();
    if (query) {
      query.addEventListener("change", update);
      stopFollowingSystem = () => query.removeEventListener("change", update);
    }
  } else {
    root.setAttribute("data-theme", settings.theme);
  }

  root.style.setProperty("--editor-font", editorFontFamily(settings.editorFont));
  root.style.setProperty("--editor-font-size", `${settings.editorFontSize}px`);
  root.style.setProperty("--editor-line-height", String(settings.editorLineHeight));
}
