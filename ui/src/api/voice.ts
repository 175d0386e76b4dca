// The voice facade: the recording goes to the back end as an array of bytes.

import { invoke } from "./bridge";

async function blobBytes(blob: Blob): Promise<number[]> {
  const buffer =
    typeof blob.arrayBuffer === "function"
      ? await blob.arrayBuffer()
      : await new Response(blob).arrayBuffer();
  return Array.from(new Uint8Array(buffer));
}

export const voiceApi = {
  async transcribe(audio: Blob, language: string): Promise<string> {
    const bytes = await blobBytes(audio);
    return invoke("transcribe_voice", { audio: bytes, mimeType: audio.type || "audio/webm", language });
  },
  openMicrophoneSettings: (): Promise<null> => invoke("open_microphone_settings"),
};

export type VoiceApi = typeof voiceApi;
