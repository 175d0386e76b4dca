// How components read the settings in use: the part each one shows, the
// interface language with its texts, and the page's appearance.

import { createContext, useEffect, useMemo, useSyncExternalStore } from "react";
import { createTranslator, localeTags, type Translator, type UiLanguage } from "../i18n/language";
import type { AppSettings } from "../model/settings";
import { useRequiredContext } from "../store/requiredContext";
import { shallowEqual } from "../store/store";
import { useStore } from "../store/useStore";
import { applyAppearance, type AppearanceSettings } from "./appearance";
import type { SettingsStore } from "./settingsStore";

export const SettingsContext = createContext<SettingsStore | null>(null);

export function useSettingsStore(): SettingsStore {
  return useRequiredContext(SettingsContext, "the settings store");
}

/** The part of the settings a component shows; it renders again only when that part changes. */
export function useSettings<S>(select: (settings: AppSettings) => S, equal?: (a: S, b: S) => boolean): S {
  return useStore(useSettingsStore(), select, equal);
}

export interface UiTexts {
  language: UiLanguage;
  /** The locale tag for dates and numbers. */
  locale: string;
  t: Translator;
}

/** The interface language and its texts; they follow a saved language and, for "system", the system's languages. */
export function useUiTexts(): UiTexts {
  const store = useSettingsStore();
  const language = useSyncExternalStore(store.subscribe, store.uiLanguage, store.uiLanguage);
  return useMemo(() => ({ language, locale: localeTags[language], t: createTranslator(language) }), [language]);
}

const selectAppearance = ({ theme, editorFont, editorFontSize, editorLineHeight }: AppSettings): AppearanceSettings => ({
  theme,
  editorFont,
  editorFontSize,
  editorLineHeight,
});

/** Applies the theme and editor font of the settings in use, again whenever one of them changes. */
export function useAppearance(store: SettingsStore): void {
  const appearance = useStore(store, selectAppearance, shallowEqual);
  useEffect(() => applyAppearance(appearance), [appearance]);
}

/** The system's languages are followed for the page's life. */
export function useSystemLanguage(store: SettingsStore): void {
  useEffect(() => store.followSystemLanguage(), [store]);
}
