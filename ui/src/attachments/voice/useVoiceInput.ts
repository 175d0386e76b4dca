// The workspace's voice input: one recorder for the page's life. It lives in
// the workspace's features, not in the button: signing out replaces the
// workspace's markup, and a running recording goes on to its automatic stop.

import { useEffect, useState } from "react";
import { voiceApi } from "../../api/voice";
import type { Workspace } from "../../workspace/workspace";
import { browserMedia, VoiceInput, type VoiceApi, type VoiceMedia, type VoiceWorkspace } from "./voiceInput";

/** Voice input's view of the workspace: the session's notes and edits, the editor while it shows, the error field. */
export function voiceWorkspace(ws: Workspace): VoiceWorkspace {
  const { session, layout, errors, settings } = ws;
  return {
    vaultPath: () => session.getState().vault?.path ?? null,
    currentPath: () => session.currentNote()?.path ?? "",
    editor: () => (layout.getState().viewMode === "preview" ? null : ws.editor.current),
    trackInsertion: session.trackInsertion,
    insertionRefusal: session.insertionRefusal,
    insertText: session.insertText,
    errorText: errors.getState,
    showError: errors.show,
    language: settings.uiLanguage,
  };
}

export function useVoiceInput(ws: Workspace, api: VoiceApi = voiceApi, media: () => VoiceMedia = browserMedia): VoiceInput {
  const [voice] = useState(() => new VoiceInput({ workspace: voiceWorkspace(ws), api, media }));
  useEffect(() => voice.close, [voice]);
  return voice;
}
