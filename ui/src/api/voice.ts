// The voice facade: the recording goes to the back end as a bytes argument.

import { bytesArgument, invoke } from "./bridge";

export const voiceApi = {
  async transcribe(audio: Blob, language: string): Promise<string> {
    return invoke("transcribe_voice", { audio: await bytesArgument(audio), mimeType: audio.type || "audio/webm", language });
  },
  openMicrophoneSettings: (): Promise<null> => invoke("open_microphone_settings"),
};

export type VoiceApi = typeof voiceApi;
