// The right panel's "notes" tab: the explorer over the vault session, with
// the note list filtered by the search text.

import { useMemo } from "react";
import { shallowEqual } from "../store/store";
import { useStore } from "../store/useStore";
import type { SessionState } from "../vault-session";
import { currentOf } from "../workspace/currentNote";
import { useSession, useWorkspace } from "../workspace/workspace";
import type { EntryActions } from "./entryActions";
import { filterNotes } from "./noteFilter";
import { VaultExplorer } from "./VaultExplorer";

const selectExplorer = (state: SessionState) => ({
  notes: state.notes,
  entries: state.entries,
  active: currentOf(state).path,
  native: state.vault !== null,
});

export interface NotesPanelProps {
  actions: EntryActions;
}

export function NotesPanel({ actions }: NotesPanelProps) {
  const { session, search } = useWorkspace();
  const { notes, entries, active, native } = useSession(selectExplorer, shallowEqual);
  const text = useStore(search);
  const filtered = useMemo(() => filterNotes(notes, text), [notes, text]);
  return (
    <VaultExplorer
      notes={filtered}
      entries={entries}
      active={active}
      native={native}
      open={(path) => void session.openNote(path)}
      onOpenRoot={() => void session.chooseVault()}
      onCreateFolder={(parent) => void actions.createVaultFolder(parent)}
      onRename={(path, isFolder) => void actions.renameVaultItem(path, isFolder)}
      onDelete={(path, isFolder) => void actions.deleteVaultItem(path, isFolder)}
      onMove={(path, target) => void actions.moveVaultItem(path, target)}
    />
  );
}
