// The vault section: the open vault with the button that chooses another, and
// the two folders of new notes.

import type { VaultInfo } from "../api/types";
import type { SectionProps } from "./sectionProps";
import { SettingFields } from "./SettingField";
import { SettingsPage } from "./SettingRow";

export interface VaultSectionProps extends SectionProps {
  vault: VaultInfo | null;
  onChooseVault: () => void;
}

export function VaultSection({ vault, onChooseVault, ...fields }: VaultSectionProps) {
  const { table, own } = fields.texts;
  return (
    <SettingsPage section="vault" texts={fields.texts}>
      <div className="settings-vault-card">
        <span className="settings-vault-icon" aria-hidden="true">
          V
        </span>
        <div className="settings-vault-copy">
          <strong>{vault ? vault.name : table.notConnected}</strong>
          {vault ? <span title={vault.path}>{vault.path}</span> : <span>{own.vaultHint}</span>}
        </div>
        <span className={vault ? "settings-vault-state authorized" : "settings-vault-state disconnected"}>
          {vault ? own.authorized : own.disconnected}
        </span>
        <button type="button" className="settings-secondary secondary" onClick={onChooseVault}>
          {vault ? table.switchVault : table.chooseVault}
        </button>
      </div>
      <div className="settings-vault-grid">
        <SettingFields section="vault" {...fields} />
      </div>
    </SettingsPage>
  );
}
