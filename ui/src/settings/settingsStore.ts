// The settings record in use, for the whole page: loaded once when the page
// starts, replaced only by a save, and read by every part that follows a
// setting (theme and editor font, language, shortcuts, autosave delay), so a
// saved change shows at once, without a restart.

import { resolveLanguage, type UiLanguage } from "../i18n/language";
import type { AppSettings } from "../model/settings";
import { loadSettings, saveSettings } from "./record";
import { Listeners, type Store } from "../store/store";

type SettingsStorage = Pick<Storage, "getItem" | "setItem">;

function browserLanguage(): string {
  return typeof navigator === "undefined" ? "" : (navigator.language ?? "");
}

export class SettingsStore implements Store<AppSettings> {
  private value: AppSettings;
  private readonly listeners = new Listeners();

  constructor(
    private readonly storage?: SettingsStorage,
    private readonly systemLanguage: () => string = browserLanguage,
  ) {
    this.value = loadSettings(storage);
  }

  getState = (): AppSettings => this.value;

  subscribe = this.listeners.subscribe;

  /** Stores the record and puts it in use; a storage that refuses the write throws, and the record in use stays. */
  save = (next: AppSettings): void => {
    saveSettings(next, this.storage);
    this.value = next;
    this.listeners.notify();
  };

  /** The interface language of the settings in use, "system" read from the system's languages as they are now. */
  uiLanguage = (): UiLanguage => resolveLanguage(this.value.language, this.systemLanguage());

  /** Tells the listeners whenever the system's languages change, so "system" follows them; answers the stop. */
  followSystemLanguage = (): (() => void) => {
    const changed = () => this.listeners.notify();
    window.addEventListener("languagechange", changed);
    return () => window.removeEventListener("languagechange", changed);
  };
}
