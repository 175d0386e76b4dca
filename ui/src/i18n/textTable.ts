// A text table whose keys come from the table itself: a key that any language
// holds is one that every language must hold, so the compiler asks for a new
// text in each language and no list of keys is kept beside the table.

import type { UiLanguage } from "./language";

export function textTable<K extends string>(table: Record<UiLanguage, Record<K, string>>): Record<UiLanguage, Record<K, string>> {
  return table;
}

/** The keys of a text table. */
export type TextKey<T> = T extends Record<UiLanguage, Record<infer K, string>> ? K : never;
