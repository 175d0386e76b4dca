// The microphone button, first of the toolbar's pinned group.

import type { KeyboardEvent } from "react";
import { Mic } from "lucide-react";
import { useStore } from "../../store/useStore";
import type { VoiceInput } from "./voiceInput";
import { voiceButtonLooks, type VoiceState } from "./voiceState";
import "../attachments.css";

export interface VoiceButtonProps {
  state: VoiceState;
  onPress: () => void;
  onToggle: () => void;
}

export function VoiceButton({ state, onPress, onToggle }: VoiceButtonProps) {
  const look = voiceButtonLooks[state];
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "Enter" || event.key === " ") onPress();
  };
  return (
    <button
      type="button"
      className={`voice-button ${state}`}
      data-state={state}
      title={look.tooltip}
      aria-label={look.label}
      aria-pressed={look.pressed}
      disabled={look.disabled}
      // At pointer down the editor still has the focus, so its cursor is the target.
      onPointerDown={onPress}
      onKeyDown={onKeyDown}
      onClick={onToggle}
    >
      <Mic aria-hidden="true" />
    </button>
  );
}

/** The button over the workspace's voice input, as the toolbar shows it. */
export function VoiceControl({ voice }: { voice: VoiceInput }) {
  const state = useStore(voice);
  return <VoiceButton state={state} onPress={voice.press} onToggle={voice.toggleVoiceInput} />;
}
