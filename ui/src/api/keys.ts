// API keys of the model providers, kept by the back end in the system's credential store.

import { invoke } from "./bridge";

export function hasAiApiKey(provider: string): Promise<boolean> {
  return invoke("has_ai_api_key", { provider });
}

export function saveAiApiKey(provider: string, apiKey: string): Promise<null> {
  return invoke("save_ai_api_key", { provider, apiKey });
}

export function deleteAiApiKey(provider: string): Promise<null> {
  return invoke("delete_ai_api_key", { provider });
}
