// The panel's session list for the open vault: loaded when the vault key
// changes, written back whole after every change. A refused write keeps the
// list in memory and says so, since the list has no bound on its size.

import { useCallback, useEffect, useState } from "react";
import {
  newSession,
  parseStoredSessions,
  sessionsStorageKey,
  storedSessionsText,
  withMessage,
  withNewSession,
  withoutSession,
  withTitle,
  type AgentMessage,
  type AgentSession,
} from "./sessions";

interface SessionsState {
  key: string;
  sessions: AgentSession[];
  selectedId: string;
}

function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, sessions: AgentSession[]): boolean {
  try {
    localStorage.setItem(key, storedSessionsText(sessions));
    return true;
  } catch {
    return false;
  }
}

function loaded(key: string): SessionsState {
  const sessions = parseStoredSessions(readStored(key));
  return { key, sessions, selectedId: sessions[0]!.id };
}

export interface AgentSessions {
  sessions: AgentSession[];
  selected: AgentSession;
  /** True while the last write to local storage was refused. */
  storageRefused: boolean;
  select(id: string): void;
  create(): void;
  rename(id: string, title: string): void;
  remove(id: string): void;
  addMessage(sessionId: string, message: AgentMessage): void;
}

export function useAgentSessions(vaultKey: string | undefined): AgentSessions {
  const key = sessionsStorageKey(vaultKey);
  const [state, setState] = useState(() => loaded(key));
  const [storageRefused, setStorageRefused] = useState(false);

  // Another vault: its own list, loaded before anything is written under its key.
  let current = state;
  if (state.key !== key) {
    current = loaded(key);
    setState(current);
  }

  useEffect(() => {
    setStorageRefused(!writeStored(current.key, current.sessions));
  }, [current.key, current.sessions]);

  const update = useCallback((change: (sessions: AgentSession[]) => AgentSession[], selectedId?: string) => {
    setState((previous) => ({ ...previous, sessions: change(previous.sessions), selectedId: selectedId ?? previous.selectedId }));
  }, []);

  const selected = current.sessions.find((session) => session.id === current.selectedId) ?? current.sessions[0]!;

  return {
    sessions: current.sessions,
    selected,
    storageRefused,
    select: useCallback((id: string) => setState((previous) => ({ ...previous, selectedId: id })), []),
    create: useCallback(() => {
      const session = newSession();
      update((sessions) => withNewSession(sessions, session), session.id);
    }, [update]),
    rename: useCallback((id: string, title: string) => update((sessions) => withTitle(sessions, id, title)), [update]),
    remove: useCallback((id: string) => update((sessions) => withoutSession(sessions, id)), [update]),
    addMessage: useCallback(
      (sessionId: string, message: AgentMessage) => update((sessions) => withMessage(sessions, sessionId, message)),
      [update],
    ),
  };
}
