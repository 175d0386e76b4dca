// The features the workspace hosts, each made by its hook in this one place.
// The page calls `useWorkspaceFeatures` once for its life, so a feature's
// state, timers and listeners outlive every change of screen; regions, the
// right panel's tabs and the actions reach a feature through `useFeatures`
// and the action context.

import { createContext, useMemo } from "react";
import { useAccount, type AccountState } from "../account/useAccount";
import { useAttachments, type AttachmentsFeature } from "../attachments/useAttachments";
import { useVoiceInput } from "../attachments/voice/useVoiceInput";
import type { VoiceInput } from "../attachments/voice/voiceInput";
import { useRequiredContext } from "../store/requiredContext";
import type { Workspace } from "./workspace";

export interface WorkspaceFeatures {
  account: AccountState;
  attachments: AttachmentsFeature;
  voice: VoiceInput;
}

export function useWorkspaceFeatures(ws: Workspace): WorkspaceFeatures {
  const account = useAccount({ confirm: ws.confirm, showError: ws.errors.show, onSignedOut: ws.layout.closeSettings });
  const attachments = useAttachments(ws);
  const voice = useVoiceInput(ws);
  return useMemo(() => ({ account, attachments, voice }), [account, attachments, voice]);
}

export const FeaturesContext = createContext<WorkspaceFeatures | null>(null);

export function useFeatures(): WorkspaceFeatures {
  return useRequiredContext(FeaturesContext, "the workspace's features");
}
