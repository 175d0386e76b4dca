// The settings dialog's working copy: what opening copies, how a number field
// reads, and what a save hands back. No React, no DOM.

import type { AppSettings } from "../model/settings";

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
