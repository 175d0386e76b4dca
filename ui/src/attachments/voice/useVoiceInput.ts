// The workspace's voice input: one recorder for the workspace's life, fed
// with the latest workspace state on every render.

import { useEffect, useState, useSyncExternalStore } from "react";
import { voiceApi } from "../../api/voice";
import { browserMedia, VoiceInput, type VoiceApi, type VoiceMedia, type VoiceWorkspace } from "./voiceInput";
import type { VoiceState } from "./voiceState";

export interface VoiceInputOptions {
  workspace: VoiceWorkspace;
  api?: VoiceApi;
  media?: () => VoiceMedia;
}

export interface VoiceControls {
  state: VoiceState;
  /** Takes the insertion target; the button calls it when a press begins. */
  press: () => void;
  toggleVoiceInput: () => void;
}

/**
 * Lives in the workspace component, not in the button: signing out replaces
 * the workspace's markup, and a running recording goes on to its automatic stop.
 */
export function useVoiceInput({ workspace, api = voiceApi, media = browserMedia }: VoiceInputOptions): VoiceControls {
  const [voice] = useState(() => new VoiceInput({ workspace, api, media }));
  voice.setDeps({ workspace, api, media });
  useEffect(() => voice.close, [voice]);
  const state = useSyncExternalStore(voice.subscribe, voice.getState, voice.getState);
  return { state, press: voice.press, toggleVoiceInput: voice.toggleVoiceInput };
}
