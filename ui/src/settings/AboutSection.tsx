// The about section: version, update channel and where the data lives.

import type { DialogTexts } from "./dialogTexts";
import { SettingRow, SettingsPage } from "./SettingRow";

export function AboutSection({ texts }: { texts: DialogTexts }) {
  const { table } = texts;
  return (
    <SettingsPage section="about" texts={texts}>
      <SettingRow label="Larkpen Desktop">
        <div className="settings-version">
          <strong>{table.version}</strong>
          <span>{table.updates}</span>
          <span>{table.data}</span>
        </div>
      </SettingRow>
    </SettingsPage>
  );
}
