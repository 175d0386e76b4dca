// The one way the page's components read what the save pipeline says of
// saving: the header's status and the failed-save banner both take it from
// here, as the session's state derives it from the pipeline.

import { shallowEqual, type Store } from "../store/store";
import { useStore } from "../store/useStore";
import type { SessionState } from "./sessionState";

export type SaveStatusView = Pick<SessionState, "saveState" | "failedSave" | "failedSaveCopied"> & {
  /** Whether a vault is open: "saved" then means saved to it. */
  hasVault: boolean;
};

const selectSaveStatus = ({ saveState, failedSave, failedSaveCopied, vault }: SessionState): SaveStatusView => ({
  saveState,
  failedSave,
  failedSaveCopied,
  hasVault: vault !== null,
});

export function useSaveStatus(session: Store<SessionState>): SaveStatusView {
  return useStore(session, selectSaveStatus, shallowEqual);
}
