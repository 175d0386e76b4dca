// Interface languages: resolving the setting, formatting tags and text lookup.
// No DOM access; the browser's language is passed in or read from navigator.

import { googleSignInTexts, uiTexts, type GoogleSignInTextKey, type UiTextKey } from "./texts";

export type UiLanguage = "zh-CN" | "en" | "es" | "ja" | "ko";

export const uiLanguages: readonly UiLanguage[] = ["zh-CN", "en", "es", "ja", "ko"];

export const localeTags: Record<UiLanguage, string> = {
  "zh-CN": "zh-CN",
  en: "en-US",
  es: "es-ES",
  ja: "ja-JP",
  ko: "ko-KR",
};

function isUiLanguage(value: string): value is UiLanguage {
  return (uiLanguages as readonly string[]).includes(value);
}

function fromTag(tag: string): UiLanguage {
  const lower = tag.toLowerCase();
  if (lower.startsWith("es")) return "es";
  if (lower.startsWith("ja")) return "ja";
  if (lower.startsWith("ko")) return "ko";
  if (lower.startsWith("zh")) return "zh-CN";
  return "en";
}

function browserLanguage(): string {
  return typeof navigator === "undefined" ? "" : (navigator.language ?? "");
}

/**
 * The interface language of a `language` setting. "system" follows the
 * browser's tag; a stored value outside the known ones is read as a tag too,
 * so it still lands on one of the five languages.
 */
export function resolveLanguage(setting: string, browserTag: string = browserLanguage()): UiLanguage {
  if (setting === "system") return fromTag(browserTag);
  if (isUiLanguage(setting)) return setting;
  return fromTag(typeof setting === "string" ? setting : "");
}

export interface Translator {
  (key: UiTextKey | GoogleSignInTextKey): string;
  (key: string): string | undefined;
}

const googleKeys = new Set<string>(Object.keys(googleSignInTexts["zh-CN"]));

function lookup(table: Record<string, Record<string, string>>, language: string, key: string): string | undefined {
  const entry = Object.hasOwn(table, language) ? table[language] : undefined;
  return entry && Object.hasOwn(entry, key) ? entry[key] : undefined;
}

/** Text lookup for one language, falling back to the Simplified Chinese entry. */
export function createTranslator(language: UiLanguage): Translator {
  return ((key: string) => {
    const table: Record<string, Record<string, string>> = googleKeys.has(key) ? googleSignInTexts : uiTexts;
    return lookup(table, language, key) ?? lookup(table, "zh-CN", key);
  }) as Translator;
}
