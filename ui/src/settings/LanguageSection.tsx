// The language section: the interface language, each named in its own language.

import { ChoiceField } from "./fields";
import type { SectionProps } from "./sectionProps";
import { SettingRow, SettingsPage } from "./SettingRow";
import type { LanguageSetting } from "../model/settings";

const languageNames = [
  { value: "zh-CN", label: "简体中文" },
  { value: "en", label: "English" },
  { value: "es", label: "Español" },
  { value: "ja", label: "日本語" },
  { value: "ko", label: "한국어" },
];

export function LanguageSection({ draft, change, texts }: SectionProps) {
  const { table, own } = texts;
  return (
    <SettingsPage section="language" heading={table.language} lead={own.languageLead}>
      <SettingRow label={table.interfaceLanguage} hint={table.followSystem}>
        <ChoiceField
          value={draft.language}
          choices={[{ value: "system", label: table.followSystem }, ...languageNames]}
          onChange={(language) => change({ language: language as LanguageSetting })}
        />
      </SettingRow>
    </SettingsPage>
  );
}
