import { useEffect, useLayoutEffect, useState } from "react";
import type { NoteDocument } from "../model/note";
import { vaultApi } from "../api/vault";
import { sampleNotes } from "./samples";
import type { SessionDeps } from "./sessionDeps";
import { VaultSession } from "./session";

export type VaultSessionOptions = Omit<SessionDeps, "api"> & {
  api?: SessionDeps["api"];
  initialNotes?: () => NoteDocument[];
};

/**
 * The workspace's vault session: one for the life of the component that
 * holds it, started while it is mounted. Helpers passed anew on a render
 * reach the session once that render is committed, never while rendering.
 * Components read its state through `useStore`, each taking what it shows.
 */
export function useVaultSession(options: VaultSessionOptions): VaultSession {
  const [session] = useState(() => {
    const { initialNotes, api, ...deps } = options;
    return new VaultSession({ api: api ?? vaultApi, ...deps }, (initialNotes ?? sampleNotes)());
  });
  const { initialNotes: _initial, api, ...deps } = options;
  useLayoutEffect(() => session.setDeps(api ? { ...deps, api } : deps));

  useEffect(() => {
    session.start();
    return () => session.stop();
  }, [session]);

  return session;
}
