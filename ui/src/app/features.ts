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
import type { ExplorerFeature } from "../explorer/explorerFeature";
import { useExplorer } from "../explorer/useExplorer";
import { usePreview, type PreviewFeature } from "../preview";
import { useRequiredContext } from "../store/requiredContext";
import type { Workspace } from "../workspace/workspace";

export interface WorkspaceFeatures {
  account: AccountState;
  preview: PreviewFeature;
  explorer: ExplorerFeature;
  attachments: AttachmentsFeature;
  voice: VoiceInput;
}

export function useWorkspaceFeatures(ws: Workspace): WorkspaceFeatures {
  const account = useAccount({ confirm: ws.confirm, showError: ws.errors.show, onSignedOut: ws.layout.closeSettings });
  const preview = usePreview(ws);
  const explorer = useExplorer(ws);
  const attachments = useAttachments(ws);
  const voice = useVoiceInput(ws);
  return useMemo(
    () => ({ account, preview, explorer, attachments, voice }),
    [account, preview, explorer, attachments, voice],
  );
}

export const FeaturesContext = createContext<WorkspaceFeatures | null>(null);

export function useFeatures(): WorkspaceFeatures {
  return useRequiredContext(FeaturesContext, "the workspace's features");
}
