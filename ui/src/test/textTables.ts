// The check that every text table passes: each language holds the Chinese
// table's keys in its order, none of them empty.

import { uiLanguages, type UiLanguage } from "../i18n/language";

export function expectEveryKeyInEveryLanguage(table: Readonly<Record<UiLanguage, Readonly<Record<string, string>>>>): void {
  const keys = Object.keys(table["zh-CN"]);
  expect(keys.length).toBeGreaterThan(0);
  for (const language of uiLanguages) {
    expect(Object.keys(table[language]), language).toEqual(keys);
    for (const key of keys) expect(table[language][key], `${language} ${key}`).not.toBe("");
  }
}
