// The settings dialog's working copy: what opening copies, how a number field
// reads, and what a save hands back. No React, no DOM.

import type { AppSettings, SettingsValidation } from "../model/settings";

export type SettingsSection =
  | "account"
  | "vault"
  | "language"
  | "saving"
  | "ai"
  | "format"
  | "appearance"
  | "shortcuts"
  | "about";

/** The sections in the order of the dialog's navigation. */
export const settingsSections: readonly SettingsSection[] = [
  "account",
  "vault",
  "language",
  "saving",
  "ai",
  "format",
  "appearance",
  "shortcuts",
  "about",
];

/** The section whose page edits each setting. */
const sectionOfSetting: Readonly<Record<keyof AppSettings, SettingsSection>> = {
  noteDirectory: "vault",
  dailyDirectory: "vault",
  dateFormat: "format",
  untitledFormat: "format",
  frontmatter: "format",
  autosaveDelay: "saving",
  theme: "appearance",
  editorFont: "appearance",
  editorFontSize: "appearance",
  editorLineHeight: "appearance",
  shortcuts: "shortcuts",
  language: "language",
  aiProvider: "ai",
  aiBaseUrl: "ai",
  aiModel: "ai",
  aiMaxOutputTokens: "ai",
};

/**
 * The section an opening shows. The page fills the window and is left only
 * by saving, so a working copy that starts invalid (a stored value outside
 * its rule) opens where the failing value is edited: the asked-for section
 * when it holds one, else the first such section in navigation order.
 */
export function openingSection(requested: SettingsSection, errors: SettingsValidation): SettingsSection {
  const failing = new Set(Object.keys(errors).map((key) => sectionOfSetting[key as keyof AppSettings]));
  if (failing.size === 0 || failing.has(requested)) return requested;
  return settingsSections.find((section) => failing.has(section)) ?? requested;
}

/** A copy that the dialog's controls may change without touching the record in use. */
export function workingCopy(settings: AppSettings): AppSettings {
  return { ...settings, shortcuts: { ...settings.shortcuts } };
}

/** A number field's value: the numeric conversion of its text, so an emptied field holds 0. */
export function numberFromField(text: string): number {
  return Number(text);
}

function withoutTrailingSlashes(value: string): string {
  return typeof value === "string" ? value.replace(/\/+$/, "") : value;
}

/** The record a save hands back: the two folders lose every trailing "/", all else stays as typed. */
export function settingsToSave(settings: AppSettings): AppSettings {
  return {
    ...settings,
    noteDirectory: withoutTrailingSlashes(settings.noteDirectory),
    dailyDirectory: withoutTrailingSlashes(settings.dailyDirectory),
  };
}
