// The notes last and recently opened in each vault, and the vault last
// opened, kept in the page's storage.

export const RECENT_LIMIT = 20;
export const LAST_NOTE_KEY = "larkpen-last-note:";
export const RECENT_KEY = "larkpen-recent:";
export const LAST_VAULT_KEY = "larkpen-last-vault";

export type NoteStorage = Pick<Storage, "getItem" | "setItem">;

/** The vault's recent paths, newest first; unreadable storage counts as an empty list. */
export function readRecent(storage: NoteStorage | undefined, vaultPath: string): string[] {
  try {
    const raw = storage?.getItem(RECENT_KEY + vaultPath);
    if (!raw) return [];
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed.filter((item): item is string => typeof item === "string") : [];
  } catch {
    return [];
  }
}

/** Puts the path first in the vault's recent list and answers the new list. */
export function recordRecent(storage: NoteStorage | undefined, vaultPath: string, path: string): string[] {
  const list = [path, ...readRecent(storage, vaultPath).filter((item) => item !== path)].slice(0, RECENT_LIMIT);
  try {
    storage?.setItem(RECENT_KEY + vaultPath, JSON.stringify(list));
  } catch {
    // Storage full or unavailable: the list still holds for this session.
  }
  return list;
}

export function readLastNote(storage: NoteStorage | undefined, vaultPath: string): string | undefined {
  try {
    return storage?.getItem(LAST_NOTE_KEY + vaultPath) || undefined;
  } catch {
    return undefined;
  }
}

export function rememberLastNote(storage: NoteStorage | undefined, vaultPath: string, path: string): void {
  try {
    storage?.setItem(LAST_NOTE_KEY + vaultPath, path);
  } catch {
    // Not remembered; nothing else depends on it.
  }
}

/** The path of the vault last opened in this window, if any. */
export function readLastVault(storage: NoteStorage | undefined): string | undefined {
  try {
    return storage?.getItem(LAST_VAULT_KEY) || undefined;
  } catch {
    return undefined;
  }
}

export function rememberLastVault(storage: NoteStorage | undefined, vaultPath: string): void {
  try {
    storage?.setItem(LAST_VAULT_KEY, vaultPath);
  } catch {
    // Not remembered: a vault gone at the next start is then not named.
  }
}
