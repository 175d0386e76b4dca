// The AI section: the provider (picking one applies its preset), its endpoint
// and model, the output token limit, and either the cloud quota or the API
// key row.

import type { AccountSnapshot } from "../api/types";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import { takesApiKey } from "./apiKeyStatus";
import { ApiKeyRow } from "./ApiKeyRow";
import type { SectionProps } from "./sectionProps";
import { SettingFields } from "./SettingField";
import { SettingRow, SettingsPage } from "./SettingRow";
import type { ApiKeyControls } from "./useApiKeyStatus";

export interface AiSectionProps extends SectionProps {
  account: AccountSnapshot;
  apiKey: ApiKeyControls;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
}

export function AiSection({ account, apiKey, confirm, ...fields }: AiSectionProps) {
  const { texts } = fields;
  const provider = fields.draft.aiProvider;
  return (
    <SettingsPage section="ai" texts={texts}>
      <SettingFields section="ai" {...fields} />
      {provider === "larkpen" && (
        <SettingRow label="Larkpen Cloud" hint={texts.own.cloudHint}>
          <div className="brisel-account">
            <strong>{account.user.email}</strong>
            <span>
              {texts.own.cloudUsedToday} {account.usage.usedToday} · {texts.own.cloudRemaining} {account.usage.remaining}
            </span>
          </div>
        </SettingRow>
      )}
      {/* Keyed by provider: a key typed for one provider is never stored under another. */}
      {takesApiKey(provider) && <ApiKeyRow key={provider} apiKey={apiKey} confirm={confirm} texts={texts} />}
    </SettingsPage>
  );
}
