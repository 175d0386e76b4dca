export * from "./session";
export { sampleNotes } from "./samples";
export { useVaultSession } from "./useVaultSession";
export type { VaultSessionOptions } from "./useVaultSession";
export * from "./SessionBanners";
