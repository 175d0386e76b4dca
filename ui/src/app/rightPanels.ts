// What each tab of the right panel shows. A feature hosts its tab by adding
// its component here; the component reads the workspace and its features
// through their hooks. A tab without an entry shows an empty panel.

import type { ComponentType } from "react";
import { QuickActionsTab } from "../ai/QuickActionsTab";
import { AgentTab } from "../agent/AgentTab";
import { AttachmentsTab } from "../attachments/AttachmentsTab";
import { NotesPanel } from "../explorer/NotesPanel";
import type { RightPanelTab } from "../workspace/layout";

export const rightPanels: Partial<Record<RightPanelTab, ComponentType>> = {
  notes: NotesPanel,
  ai: AgentTab,
  outline: QuickActionsTab,
  attachments: AttachmentsTab,
};
