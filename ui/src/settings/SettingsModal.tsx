// The settings dialog. It edits a working copy of the settings and hands it
// back only on save; API keys go to the credential store at once, apart from
// the record. The host mounts it only while it is open, so every opening
// starts from the record in use.

import { useMemo, useState } from "react";
import { errorText } from "../api/bridge";
import type { AccountSnapshot, VaultInfo } from "../api/types";
import { useConfirmDialog } from "../dialogs/useConfirmDialog";
import { resolveLanguage } from "../i18n/language";
import type { AppSettings } from "../model/settings";
import { AboutSection } from "./AboutSection";
import { AccountSection } from "./AccountSection";
import { AiSection } from "./AiSection";
import { dialogTexts } from "./dialogTexts";
import { openingSection, settingsSections, validateSettings, type SettingsSection } from "./schema";
import { sectionTexts } from "./sectionTexts";
import { SettingFields } from "./SettingField";
import { SettingsPage } from "./SettingRow";
import { ShortcutsSection } from "./ShortcutsSection";
import { useApiKeyStatus } from "./useApiKeyStatus";
import { VaultSection } from "./VaultSection";
import { settingsToSave, workingCopy } from "./workingCopy";
import "./settings.css";

export interface SettingsModalProps {
  /** The settings in use; the dialog copies them when it mounts. */
  value: AppSettings;
  vault: VaultInfo | null;
  account: AccountSnapshot;
  usageStale: boolean;
  initialSection?: SettingsSection;
  onClose: () => void;
  /** Saves and closes. A failure (thrown or rejected) keeps the dialog open with the failure's text. */
  onSave: (settings: AppSettings) => void | Promise<void>;
  onChooseVault: () => void;
  onRefreshUsage: () => Promise<void>;
  onLogout: () => void;
}

export function SettingsModal(props: SettingsModalProps) {
  const { value, vault, account, usageStale, initialSection = "vault", onClose, onSave } = props;
  const [draft, setDraft] = useState(() => workingCopy(value));
  const [openedWith] = useState(() => validateSettings(value));
  const [section, setSection] = useState<SettingsSection>(() => openingSection(initialSection, openedWith));
  const [saveFailure, setSaveFailure] = useState("");
  const { confirm, dialog } = useConfirmDialog();
  const apiKey = useApiKeyStatus(draft.aiProvider);

  // The dialog speaks the working copy's language, so a new choice retranslates it at once.
  const texts = useMemo(() => dialogTexts(resolveLanguage(draft.language)), [draft.language]);
  const errors = useMemo(() => validateSettings(draft), [draft]);
  const invalid = Object.keys(errors).length > 0;
  const change = (patch: Partial<AppSettings>) => setDraft((current) => ({ ...current, ...patch }));
  const shared = { draft, change, errors, openedWith, texts };

  const save = async () => {
    if (invalid) return;
    setSaveFailure("");
    try {
      await onSave(settingsToSave(draft));
    } catch (reason) {
      // The record in use stays as it was and the dialog stays open, saying why.
      setSaveFailure(errorText(reason));
    }
  };

  const content = (() => {
    switch (section) {
      case "account":
        return (
          <AccountSection
            account={account}
            usageStale={usageStale}
            onRefreshUsage={props.onRefreshUsage}
            onLogout={props.onLogout}
            texts={texts}
          />
        );
      case "vault":
        return <VaultSection {...shared} vault={vault} onChooseVault={props.onChooseVault} />;
      case "ai":
        return <AiSection {...shared} account={account} apiKey={apiKey} confirm={confirm} />;
      case "language":
      case "saving":
      case "format":
      case "appearance":
        return (
          <SettingsPage section={section} texts={texts}>
            <SettingFields section={section} {...shared} />
          </SettingsPage>
        );
      case "shortcuts":
        return <ShortcutsSection {...shared} />;
      case "about":
        return <AboutSection texts={texts} />;
    }
  })();

  return (
    <>
      {dialog}
      <div
        className="settings-backdrop"
        onMouseDown={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
      >
        <div className="settings-modal" role="dialog" aria-modal="true" aria-label={texts.table.title} lang={texts.language}>
          <header className="settings-page-header">
            <button type="button" className="settings-header-back primary-button" disabled={invalid} onClick={save}>
              {texts.table.save}
            </button>
            <img className="settings-brand-mark" src="/larkpen-icon.png" alt="" />
            <strong>Larkpen</strong>
            {saveFailure && (
              <p className="settings-inline-error settings-save-error" role="alert">
                {saveFailure}
              </p>
            )}
          </header>
          <div className="settings-layout">
            <nav className="settings-nav" aria-label={texts.own.sectionsNav}>
              {settingsSections.map((id) => (
                <button
                  key={id}
                  type="button"
                  className={id === section ? "active" : undefined}
                  aria-current={id === section ? "page" : undefined}
                  onClick={() => setSection(id)}
                >
                  {sectionTexts(id, texts).heading}
                </button>
              ))}
            </nav>
            <div className="settings-content">{content}</div>
          </div>
        </div>
      </div>
    </>
  );
}
