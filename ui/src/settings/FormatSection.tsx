// The note format section: the date format with a live preview, the pattern of
// untitled notes, and whether new notes start with front matter.

import { formatDatePattern } from "../model/note";
import { SwitchField, TextField } from "./fields";
import type { SectionProps } from "./sectionProps";
import { SettingRow, SettingsPage } from "./SettingRow";

export function FormatSection({ draft, change, errors, texts }: SectionProps) {
  const { table, own } = texts;
  const pattern = typeof draft.dateFormat === "string" ? draft.dateFormat : "";
  return (
    <SettingsPage section="format" heading={own.formatHeading} lead={own.formatLead}>
      <SettingRow
        label={table.dateFormat}
        hint={`${table.preview}: ${formatDatePattern(new Date(), pattern)}`}
        message={texts.message(errors.dateFormat)}
      >
        <TextField placeholder="YYYY-MM-DD" value={draft.dateFormat} onChange={(dateFormat) => change({ dateFormat })} />
      </SettingRow>
      <SettingRow label={table.untitled} hint="YYYY · MM · DD · HH · mm · ss" message={texts.message(errors.untitledFormat)}>
        <TextField value={draft.untitledFormat} onChange={(untitledFormat) => change({ untitledFormat })} />
      </SettingRow>
      <SettingRow label={table.frontmatter} hint="YAML">
        <SwitchField checked={draft.frontmatter === true} onChange={(frontmatter) => change({ frontmatter })} />
      </SettingRow>
    </SettingsPage>
  );
}
