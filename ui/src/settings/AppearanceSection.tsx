// The appearance section: theme, editor font, size and line height. The
// working copy is never applied to the page; the look changes after saving.

import type { EditorFont, ThemeSetting } from "../model/settings";
import { ChoiceField, NumberField } from "./fields";
import type { SectionProps } from "./sectionProps";
import { SettingRow, SettingsPage } from "./SettingRow";

export function AppearanceSection({ draft, change, errors, texts }: SectionProps) {
  const { table, own } = texts;
  return (
    <SettingsPage section="appearance" heading={table.appearance} lead={own.appearanceLead}>
      <SettingRow label={table.theme} hint={table.followSystem}>
        <ChoiceField
          value={draft.theme}
          choices={[
            { value: "system", label: table.followSystem },
            { value: "light", label: table.light },
            { value: "dark", label: table.dark },
          ]}
          onChange={(theme) => change({ theme: theme as ThemeSetting })}
        />
      </SettingRow>
      <SettingRow label={table.font} hint="Markdown">
        <ChoiceField
          value={draft.editorFont}
          choices={[
            { value: "sans", label: table.sans },
            { value: "serif", label: table.serif },
            { value: "mono", label: table.mono },
          ]}
          onChange={(editorFont) => change({ editorFont: editorFont as EditorFont })}
        />
      </SettingRow>
      <SettingRow label={table.fontSize} hint="12–24 px" message={texts.message(errors.editorFontSize)}>
        <NumberField min={12} max={24} value={draft.editorFontSize} onChange={(editorFontSize) => change({ editorFontSize })} />
      </SettingRow>
      <SettingRow label={table.lineHeight} hint="1.2–2.5" message={texts.message(errors.editorLineHeight)}>
        <NumberField
          min={1.2}
          max={2.5}
          step={0.1}
          value={draft.editorLineHeight}
          onChange={(editorLineHeight) => change({ editorLineHeight })}
        />
      </SettingRow>
    </SettingsPage>
  );
}
