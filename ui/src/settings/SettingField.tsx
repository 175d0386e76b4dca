// A setting's row in the dialog, drawn from its row of the schema: its label,
// its hint (a number row's range), its control and its message.

import type { AppSettings } from "../model/settings";
import { ChoiceField, NumberField, SwitchField, TextField } from "./fields";
import { rangeBounds, rangeHint, sectionSettings, settingsSchema, type SettingsSection } from "./schema";
import type { SectionProps } from "./sectionProps";
import { SettingRow } from "./SettingRow";

export interface SettingFieldProps extends SectionProps {
  name: keyof AppSettings;
}

export function SettingField({ name, draft, change, errors, openedWith, texts }: SettingFieldProps) {
  const row = settingsSchema[name];
  if (row.kind === "shortcuts") return null;
  // A stored value that failed at opening keeps its row in view, or nothing could mend it.
  if (row.shown && !row.shown(draft) && openedWith[name] === undefined) return null;
  const label = row.label(texts);
  const value: unknown = draft[name];
  const set = (next: unknown) => change({ [name]: next } as Partial<AppSettings>);
  switch (row.kind) {
    case "text":
      return (
        <SettingRow label={label} hint={row.hint?.(texts, draft)} message={texts.message(errors[name])}>
          <TextField placeholder={row.placeholder} value={value} onChange={set} />
        </SettingRow>
      );
    case "number": {
      const bounds = rangeBounds(row.range, draft);
      return (
        <SettingRow label={label} hint={rangeHint(row, draft, texts)} message={texts.message(errors[name], bounds)}>
          <NumberField min={bounds.min} max={bounds.max} step={row.range.step} value={value} onChange={set} />
        </SettingRow>
      );
    }
    case "switch":
      return (
        <SettingRow label={label} hint={row.hint(texts)}>
          <SwitchField checked={value === true} onChange={set} />
        </SettingRow>
      );
    case "choice":
      // A list shows no message: a value outside it shows as an entry of its own.
      return (
        <SettingRow label={label} hint={row.hint(texts)}>
          <ChoiceField
            value={value}
            choices={row.choices.map((choice) => ({ value: choice.value, label: choice.label(texts) }))}
            onChange={(picked) => (row.pick ? change(row.pick(draft, picked)) : set(picked))}
          />
        </SettingRow>
      );
  }
}

/** The rows of every setting that the section edits, in the record's order. */
export function SettingFields({ section, ...props }: SectionProps & { section: SettingsSection }) {
  return sectionSettings(section).map((name) => <SettingField key={name} name={name} {...props} />);
}
