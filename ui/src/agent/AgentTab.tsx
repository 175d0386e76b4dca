// The right panel's AI tab: the agent panel on the open vault. Its answer
// actions go through the vault session's content edit, and the writes the
// user approves through the session's own road for them, so each shows in
// the editor and never lands over a disk text the page has not seen.

import { useMemo } from "react";
import { noteEditCallbacks } from "../ai/noteEdits";
import type { NoteDocument } from "../model/note";
import { useSettings } from "../settings/useSettings";
import { currentOf } from "../workspace/currentNote";
import { useSession, useWorkspace } from "../workspace/workspace";
import { DesktopAgentPanel } from "./DesktopAgentPanel";

const allSettings = <T,>(settings: T) => settings;
// The panel reads only the note's path, so typing in the note does not render it again.
const samePath = (a: NoteDocument, b: NoteDocument) => a.path === b.path;

export interface AgentTabProps {
  /** Reads the account's usage again after a run spent some. */
  onUsageChange: () => void;
}

export function AgentTab({ onUsageChange }: AgentTabProps) {
  const { session } = useWorkspace();
  const note = useSession(currentOf, samePath);
  const vaultKey = useSession((state) => state.vault?.path);
  const settings = useSettings(allSettings);
  const edits = useMemo(() => noteEditCallbacks(() => currentOf(session.getState()).content, session.editContent), [session]);

  return (
    <DesktopAgentPanel
      note={note}
      native={vaultKey !== undefined}
      settings={settings}
      vaultKey={vaultKey}
      onUsageChange={onUsageChange}
      onWrite={session.writeApproved}
      onFlush={session.flushNote}
      {...edits}
    />
  );
}
