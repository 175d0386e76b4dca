// The AI section: the provider (picking one applies its preset), its endpoint
// and model, the output token limit, and either the cloud quota or the API
// key row.

import type { AccountSnapshot } from "../api/types";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import { applyProviderPreset, maxOutputTokenLimit, type AiProviderId } from "../model/settings";
import { takesApiKey } from "./apiKeyStatus";
import { ApiKeyRow } from "./ApiKeyRow";
import { ChoiceField, NumberField, TextField } from "./fields";
import type { SectionProps } from "./sectionProps";
import { SettingRow, SettingsPage } from "./SettingRow";
import type { ApiKeyControls } from "./useApiKeyStatus";

export interface AiSectionProps extends SectionProps {
  account: AccountSnapshot;
  apiKey: ApiKeyControls;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
}

export function AiSection({ draft, change, errors, texts, account, apiKey, confirm }: AiSectionProps) {
  const { own } = texts;
  const provider = draft.aiProvider;
  const limit = maxOutputTokenLimit(provider);
  const ownKey = takesApiKey(provider);
  return (
    <SettingsPage section="ai" heading={own.aiHeading} lead={own.aiLead}>
      <SettingRow label="Provider" hint={own.providerHint}>
        <ChoiceField
          value={provider}
          choices={[
            { value: "larkpen", label: "Larkpen Cloud" },
            { value: "openai", label: "OpenAI" },
            { value: "custom", label: own.customProvider },
          ]}
          onChange={(next) => change(applyProviderPreset(draft, next as AiProviderId))}
        />
      </SettingRow>
      {ownKey && (
        <>
          <SettingRow label="Base URL" hint={own.baseUrlHint} message={texts.message(errors.aiBaseUrl)}>
            <TextField value={draft.aiBaseUrl} onChange={(aiBaseUrl) => change({ aiBaseUrl })} />
          </SettingRow>
          <SettingRow label={own.model} hint="Responses API" message={texts.message(errors.aiModel)}>
            <TextField value={draft.aiModel} onChange={(aiModel) => change({ aiModel })} />
          </SettingRow>
        </>
      )}
      <SettingRow label={own.maxTokens} hint={`1–${limit}`} message={texts.message(errors.aiMaxOutputTokens)}>
        <NumberField
          min={1}
          max={limit}
          value={draft.aiMaxOutputTokens}
          onChange={(aiMaxOutputTokens) => change({ aiMaxOutputTokens })}
        />
      </SettingRow>
      {provider === "larkpen" && (
        <SettingRow label="Larkpen Cloud" hint={own.cloudHint}>
          <div className="brisel-account">
            <strong>{account.user.email}</strong>
            <span>
              {own.cloudUsedToday} {account.usage.usedToday} · {own.cloudRemaining} {account.usage.remaining}
            </span>
          </div>
        </SettingRow>
      )}
      {/* Keyed by provider: a key typed for one provider is never stored under another. */}
      {ownKey && <ApiKeyRow key={provider} apiKey={apiKey} confirm={confirm} texts={texts} />}
    </SettingsPage>
  );
}
