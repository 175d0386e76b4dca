// What each tab of the right panel shows. A feature hosts its tab by adding
// an entry here that hands the tab what it needs of the features; the tab
// reads the workspace's services through their hooks. A tab without an entry
// shows an empty panel.

import type { ComponentType } from "react";
import { QuickActionsTab } from "../ai/QuickActionsTab";
import { AgentTab } from "../agent/AgentTab";
import { AttachmentsTab } from "../attachments/AttachmentsTab";
import { NotesPanel } from "../explorer/NotesPanel";
import type { RightPanelTab } from "../workspace/layout";
import { useFeatures } from "./features";
import { useRunAction } from "./useActions";

function HostedNotes() {
  return <NotesPanel actions={useFeatures().explorer.actions} />;
}

function HostedAgent() {
  return <AgentTab onUsageChange={useFeatures().account.refreshAccountUsage} />;
}

function HostedQuickActions() {
  const refreshUsage = useFeatures().account.refreshAccountUsage;
  const run = useRunAction();
  return <QuickActionsTab onUsageChange={refreshUsage} onOpenAttachments={() => run("openAttachments")} />;
}

function HostedAttachments() {
  return <AttachmentsTab attachments={useFeatures().attachments} />;
}

export const rightPanels: Partial<Record<RightPanelTab, ComponentType>> = {
  notes: HostedNotes,
  ai: HostedAgent,
  outline: HostedQuickActions,
  attachments: HostedAttachments,
};
