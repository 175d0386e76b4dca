import { useEffect, useState, useSyncExternalStore } from "react";
import type { NoteDocument } from "../model/note";
import { vaultApi } from "../api/vault";
import { sampleNotes } from "./samples";
import type { SessionDeps, SessionState } from "./session";
import { VaultSession } from "./session";

export type VaultSessionOptions = Omit<SessionDeps, "api"> & {
  api?: SessionDeps["api"];
  initialNotes?: () => NoteDocument[];
};

/**
 * The workspace's vault session: one store for the life of the shell. The
 * dialogs and settings passed in may change between renders; the session
 * always calls the latest ones.
 */
export function useVaultSession(options: VaultSessionOptions): { state: SessionState; session: VaultSession } {
  const [session] = useState(() => {
    const { initialNotes, api, ...deps } = options;
    return new VaultSession({ api: api ?? vaultApi, ...deps }, (initialNotes ?? sampleNotes)());
  });
  const { initialNotes: _initial, api, ...deps } = options;
  session.setDeps(api ? { ...deps, api } : deps);

  useEffect(() => {
    session.start();
    return () => session.stop();
  }, [session]);

  const state = useSyncExternalStore(session.subscribe, session.getState, session.getState);
  return { state, session };
}
