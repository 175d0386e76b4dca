// Loading and saving the settings record, with the migration of the legacy
// provider id. Storage is passed in (local storage by default) so the rules
// stay free of the page.

import { cloudProviderDefaults, defaultShortcuts, type AppSettings } from "../model/settings";
import { defaultSettings, isPlainObject } from "./schema";

export const SETTINGS_STORAGE_KEY = "larkpen-settings";

function freshDefaults(): AppSettings {
  return { ...defaultSettings, shortcuts: { ...defaultShortcuts } };
}

function browserStorage(): Storage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

/**
 * Loads the stored record over the defaults. Values are taken as stored,
 * unchecked: the settings dialog refuses to save them until corrected.
 */
export function loadSettings(storage: Pick<Storage, "getItem"> | undefined = browserStorage()): AppSettings {
  let stored: unknown;
  try {
    stored = JSON.parse(storage?.getItem(SETTINGS_STORAGE_KEY) ?? "{}");
  } catch {
    return freshDefaults();
  }
  if (!isPlainObject(stored)) return freshDefaults();

  const migration = stored.aiProvider === "brisel" ? cloudProviderDefaults : {};
  const storedShortcuts = isPlainObject(stored.shortcuts) ? stored.shortcuts : {};
  return {
    ...defaultSettings,
    ...stored,
    ...migration,
    shortcuts: { ...defaultShortcuts, ...storedShortcuts },
  } as AppSettings;
}

/** Writes the whole record; a storage that refuses the write throws. */
export function saveSettings(settings: AppSettings, storage: Pick<Storage, "setItem"> | undefined = browserStorage()): void {
  if (!storage) throw new Error("local storage is unavailable");
  storage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(settings));
}
