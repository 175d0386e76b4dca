// The right panel's quick-actions tab: the panel on the current note, with
// every change of the note going through the vault session's content edit
// (so it shows in the editor, joins its undo history and rides autosave) or
// through the editor's own selection replace.

import { useMemo } from "react";
import { useSettings } from "../settings/useSettings";
import { currentOf } from "../workspace/currentNote";
import { useSession, useWorkspace } from "../workspace/workspace";
import { noteEditCallbacks, selectionCallbacks } from "./noteEdits";
import { QuickActionsPanel } from "./QuickActionsPanel";

const allSettings = <T,>(settings: T) => settings;

export interface QuickActionsTabProps {
  /** Reads the account's usage again after an action spent some. */
  onUsageChange: () => void;
  onOpenAttachments: () => void;
}

export function QuickActionsTab({ onUsageChange, onOpenAttachments }: QuickActionsTabProps) {
  const { session, editor } = useWorkspace();
  const note = useSession(currentOf);
  const vaultKey = useSession((state) => state.vault?.path);
  const readOnly = useSession((state) => state.readOnly);
  const settings = useSettings(allSettings);

  const edits = useMemo(
    () => ({
      ...noteEditCallbacks(() => currentOf(session.getState()).content, session.editContent),
      ...selectionCallbacks(editor),
    }),
    [session, editor],
  );

  return (
    <QuickActionsPanel
      note={note}
      vaultKey={vaultKey}
      settings={settings}
      readOnly={readOnly}
      onOpenAttachments={onOpenAttachments}
      onUsageChange={onUsageChange}
      {...edits}
    />
  );
}
