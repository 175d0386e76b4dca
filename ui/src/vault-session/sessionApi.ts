// What the vault session needs of the back end: the vault commands it calls.

import type { VaultApi } from "../api/vault";

export type SessionApi = Pick<
  VaultApi,
  | "choose"
  | "list"
  | "listEntries"
  | "listBackups"
  | "readSnapshot"
  | "writeChecked"
  | "saveBackup"
  | "clearBackup"
  | "createNote"
  | "renameFromTitle"
>;
