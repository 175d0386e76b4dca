// The workspace layout the user last left, kept in local storage.

export type ViewMode = "edit" | "split" | "preview";
export type RightPanelTab = "notes" | "ai" | "outline" | "attachments";

export const viewModes: readonly ViewMode[] = ["edit", "split", "preview"];
export const rightPanelTabs: readonly RightPanelTab[] = ["notes", "ai", "outline", "attachments"];

/** A stored text read as one of a closed set; anything else (an older or a hand-made value) gives the default. */
function oneOf<T extends string>(stored: string | null, allowed: readonly T[], fallback: T): T {
  return stored !== null && (allowed as readonly string[]).includes(stored) ? (stored as T) : fallback;
}

export interface PanelBounds {
  min: number;
  max: number;
  initial: number;
}

export const leftBounds: PanelBounds = { min: 160, max: 360, initial: 176 };
export const rightBounds: PanelBounds = { min: 200, max: 520, initial: 240 };

/** The layout the user last left, as it is stored. */
export interface StoredLayout {
  leftOpen: boolean;
  rightOpen: boolean;
  leftWidth: number;
  rightWidth: number;
  rightTab: RightPanelTab;
  viewMode: ViewMode;
}

const KEYS = {
  leftOpen: "larkpen-left-open",
  rightOpen: "larkpen-right-open",
  leftWidth: "larkpen-plugin-left-width",
  rightWidth: "larkpen-plugin-right-width",
  legacyLeftWidth: "larkpen-left-width",
  legacyRightWidth: "larkpen-right-width",
  rightTab: "larkpen-right-tab",
  viewMode: "larkpen-view-mode",
} as const;

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** A stored width that is a finite number above 0, used as stored; anything else gives the default. */
export function readPanelWidth(side: "left" | "right"): number {
  const fallback = side === "left" ? leftBounds.initial : rightBounds.initial;
  const stored = read(side === "left" ? KEYS.leftWidth : KEYS.rightWidth);
  if (stored === null || stored.trim() === "") return fallback;
  const value = Number(stored);
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

export function readLayout(): StoredLayout {
  return {
    leftOpen: read(KEYS.leftOpen) !== "false",
    rightOpen: read(KEYS.rightOpen) !== "false",
    leftWidth: readPanelWidth("left"),
    rightWidth: readPanelWidth("right"),
    rightTab: oneOf(read(KEYS.rightTab), rightPanelTabs, "notes"),
    viewMode: oneOf(read(KEYS.viewMode), viewModes, "split"),
  };
}

export function writeLayout(layout: StoredLayout): void {
  const entries: [string, string][] = [
    [KEYS.leftOpen, String(layout.leftOpen)],
    [KEYS.rightOpen, String(layout.rightOpen)],
    [KEYS.leftWidth, String(layout.leftWidth)],
    [KEYS.rightWidth, String(layout.rightWidth)],
    [KEYS.legacyLeftWidth, String(layout.leftWidth)],
    [KEYS.legacyRightWidth, String(layout.rightWidth)],
    [KEYS.rightTab, layout.rightTab],
    [KEYS.viewMode, layout.viewMode],
  ];
  try {
    for (const [key, value] of entries) localStorage.setItem(key, value);
  } catch {
    // Storage full or unavailable: the layout simply isn't remembered.
  }
}

export function clampWidth(width: number, bounds: PanelBounds): number {
  return Math.min(Math.max(width, bounds.min), bounds.max);
}

const shortDates = new Map<string, Intl.DateTimeFormat>();

/** Month as a short name and the day, for the locale; one formatter per locale, as lists format many dates. */
export function formatShortDate(time: number, locale = "zh-CN"): string {
  let format = shortDates.get(locale);
  if (!format) shortDates.set(locale, (format = new Intl.DateTimeFormat(locale, { month: "short", day: "numeric" })));
  return format.format(new Date(time));
}
