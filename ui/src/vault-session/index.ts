export { VaultSession, CLOSE_WAIT_MS } from "./session";
export type {
  ApprovedWrite,
  CloseEvent,
  CloseSubscriber,
  ConflictState,
  ErrorSink,
  InsertionPoint,
  PathChange,
  SaveState,
  SessionDeps,
  SessionSettings,
  SessionState,
} from "./session";
export { currentNoteOf } from "./sessionState";
export type { SessionApi } from "./sessionApi";
export { POLL_INTERVAL_MS, sameListing } from "./outsideChangePoll";
export { sampleNotes } from "./samples";
export { useVaultSession } from "./useVaultSession";
export { useSaveStatus, type SaveStatusView } from "./useSaveStatus";
export type { VaultSessionOptions } from "./useVaultSession";
export { VaultLoadNotice } from "./VaultLoadNotice";
export { ConflictBanner, ExternalChangeNotice, FailedSaveBanner, RecoveryBanner, SaveStatus, SessionBanners } from "./SessionBanners";
