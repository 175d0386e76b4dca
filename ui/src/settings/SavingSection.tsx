// The saving section: the pause after the last edit before a note is written.

import { NumberField } from "./fields";
import type { SectionProps } from "./sectionProps";
import { SettingRow, SettingsPage } from "./SettingRow";

export function SavingSection({ draft, change, errors, texts }: SectionProps) {
  const { table, own } = texts;
  return (
    <SettingsPage section="saving" heading={own.savingHeading} lead={own.savingLead}>
      <SettingRow label={table.autosave} hint="100–10000 ms" message={texts.message(errors.autosaveDelay)}>
        <NumberField
          min={100}
          max={10000}
          step={100}
          value={draft.autosaveDelay}
          onChange={(autosaveDelay) => change({ autosaveDelay })}
        />
      </SettingRow>
    </SettingsPage>
  );
}
