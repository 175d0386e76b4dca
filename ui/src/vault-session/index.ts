export { VaultSession, CLOSE_WAIT_MS } from "./session";
export type {
  CloseEvent,
  CloseSubscriber,
  ConflictState,
  PathChange,
  SaveState,
  SessionDeps,
  SessionSettings,
  SessionState,
} from "./session";
export type { SessionApi } from "./sessionApi";
export { entrySignature, POLL_INTERVAL_MS } from "./outsideChangePoll";
export { sampleNotes } from "./samples";
export { useVaultSession } from "./useVaultSession";
export type { VaultSessionOptions } from "./useVaultSession";
export { ConflictBanner, FailedSaveBanner, RecoveryBanner, SaveStatus, SessionBanners, SessionHeaderNotices } from "./SessionBanners";
