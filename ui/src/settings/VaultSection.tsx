// The vault section: the open vault with the button that chooses another, and
// the two folders of new notes.

import type { VaultInfo } from "../api/types";
import { TextField } from "./fields";
import type { SectionProps } from "./sectionProps";
import { SettingRow, SettingsPage } from "./SettingRow";

export interface VaultSectionProps extends SectionProps {
  vault: VaultInfo | null;
  onChooseVault: () => void;
}

export function VaultSection({ vault, onChooseVault, draft, change, errors, texts }: VaultSectionProps) {
  const { table, own } = texts;
  return (
    <SettingsPage section="vault" heading={table.vaultFiles} lead={own.vaultLead}>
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
        <button type="button" className="settings-secondary" onClick={onChooseVault}>
          {vault ? table.switchVault : table.chooseVault}
        </button>
      </div>
      <div className="settings-vault-grid">
        <SettingRow label={table.noteDirectory} hint="Vault root" message={texts.message(errors.noteDirectory)}>
          <TextField value={draft.noteDirectory} onChange={(noteDirectory) => change({ noteDirectory })} />
        </SettingRow>
        <SettingRow label={table.dailyDirectory} hint="Daily notes" message={texts.message(errors.dailyDirectory)}>
          <TextField value={draft.dailyDirectory} onChange={(dailyDirectory) => change({ dailyDirectory })} />
        </SettingRow>
      </div>
    </SettingsPage>
  );
}
