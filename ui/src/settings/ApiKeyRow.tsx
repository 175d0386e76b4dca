// The API key row of the providers that take a key. The key field is a
// password field left uncontrolled: its text stays in the field (never in
// React state, the working copy, a DOM attribute or storage) and is read only
// when the user stores it.

import { useRef, useState } from "react";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { ApiKeyStatus } from "./apiKeyStatus";
import type { DialogTexts } from "./dialogTexts";
import { useRowIds, SettingRow } from "./SettingRow";
import type { ApiKeyControls } from "./useApiKeyStatus";

export interface ApiKeyRowProps {
  apiKey: ApiKeyControls;
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  texts: DialogTexts;
}

function statusHint(status: ApiKeyStatus, own: DialogTexts["own"]): string {
  switch (status) {
    case "saved":
      return own.keySaved;
    case "missing":
      return own.keyMissing;
    case "error":
      return own.keyError;
    default:
      return own.keyChecking;
  }
}

export function ApiKeyRow({ apiKey, confirm, texts }: ApiKeyRowProps) {
  const { own } = texts;
  return (
    <SettingRow label="API Key" hint={statusHint(apiKey.status, own)}>
      <ApiKeyControl apiKey={apiKey} confirm={confirm} texts={texts} />
    </SettingRow>
  );
}

function ApiKeyControl({ apiKey, confirm, texts }: ApiKeyRowProps) {
  const { own } = texts;
  const field = useRef<HTMLInputElement>(null);
  const [blank, setBlank] = useState(true);
  const ids = useRowIds();

  const emptyField = () => {
    if (field.current) field.current.value = "";
    setBlank(true);
  };

  const save = async () => {
    const typed = field.current?.value ?? "";
    if (typed.trim() === "") return;
    if (await apiKey.save(typed)) emptyField();
  };

  const remove = async () => {
    const confirmed = await confirm({
      title: own.deleteKeyTitle,
      message: own.deleteKeyMessage,
      confirmLabel: own.deleteKeyConfirm,
      cancelLabel: own.deleteKeyCancel,
      danger: true,
    });
    if (confirmed && (await apiKey.remove())) emptyField();
  };

  return (
    <div className="row">
      <input
        ref={field}
        id={ids?.control}
        type="password"
        autoComplete="off"
        autoCapitalize="off"
        autoCorrect="off"
        spellCheck={false}
        placeholder={apiKey.status === "saved" ? "••••••••" : ""}
        onChange={(event) => setBlank(event.target.value.trim() === "")}
      />
      <button type="button" className="secondary" disabled={blank || apiKey.status === "saving"} onClick={save}>
        {own.saveKey}
      </button>
      {apiKey.status === "saved" && (
        <button type="button" className="secondary" onClick={remove}>
          {own.deleteKey}
        </button>
      )}
    </div>
  );
}
