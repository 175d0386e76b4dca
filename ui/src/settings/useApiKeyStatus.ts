// The API key row's status for the dialog's lifetime: checked at opening and
// whenever the working copy's provider changes.

import { useEffect, useState } from "react";
import { deleteAiApiKey, hasAiApiKey, saveAiApiKey } from "../api/keys";
import { ApiKeyTracker, type ApiKeyStatus, type ApiKeyStore } from "./apiKeyStatus";

const credentialStore: ApiKeyStore = { has: hasAiApiKey, save: saveAiApiKey, remove: deleteAiApiKey };

export interface ApiKeyControls {
  status: ApiKeyStatus;
  save: (apiKey: string) => Promise<boolean>;
  remove: () => Promise<boolean>;
}

export function useApiKeyStatus(provider: string): ApiKeyControls {
  const [status, setStatus] = useState<ApiKeyStatus>("checking");
  const [tracker] = useState(() => new ApiKeyTracker(credentialStore, setStatus));

  useEffect(() => {
    tracker.select(provider);
    return () => tracker.release();
  }, [tracker, provider]);

  return { status, save: (apiKey) => tracker.save(apiKey), remove: () => tracker.remove() };
}
