// The explorer as a feature of the workspace, made once for the page's life:
// its entry actions on the vault session and the full-text search that
// follows the search text and the open vault.

import type { SearchHit } from "../api/types";
import { vaultApi, type VaultApi } from "../api/vault";
import type { Store } from "../store/store";
import type { SessionState, VaultSession } from "../vault-session";
import type { ErrorField } from "../workspace/errorField";
import type { Workspace } from "../workspace/workspace";
import { entryActions, type EntryActions, type EntryApi, type EntryHost } from "./entryActions";
import type { NewNoteSettings } from "./newNote";
import { SearchController, searchLocalNotes, type SearchSource } from "./search";

/** The commands the explorer sends itself; notes are written through the vault session. */
export type ExplorerApi = EntryApi & Pick<VaultApi, "search">;

/** What the explorer takes of the workspace. */
export interface ExplorerServices {
  session: VaultSession;
  settings: Store<NewNoteSettings>;
  errors: Pick<ErrorField, "show">;
  search: Store<string>;
  editor: Workspace["editor"];
  confirm: Workspace["confirm"];
  prompt: Workspace["prompt"];
}

export interface ExplorerFeature {
  actions: EntryActions;
  /** The hits and the searching flag of the search text. */
  search: SearchController;
  /** Starts following the search text and the open vault; answers the stop. */
  connect(): () => void;
}

/** The entry actions' view of the vault session and the workspace. */
export function entryHost(ws: ExplorerServices, api: EntryApi = vaultApi): EntryHost {
  const { session } = ws;
  return {
    api,
    vault: () => session.getState().vault,
    currentPath: session.targetPath,
    changeEntries: session.changeEntries,
    createNote: session.createNote,
    reloadVault: session.reloadVault,
    followRename: session.followRename,
    confirm: ws.confirm,
    prompt: ws.prompt,
    showError: ws.errors.show,
    settings: ws.settings.getState,
    notes: () => session.getState().notes,
    addLocalNote: session.addLocalNote,
    focusEditor: () => ws.editor.current?.focus(),
  };
}

/**
 * Restarts the search on every change of the text or of the open vault; the
 * search goes to the vault, or to the notes in memory while none is open.
 */
export function followSearch(
  search: SearchController,
  text: Store<string>,
  session: Store<SessionState>,
  searchVault: (query: string) => Promise<SearchHit[]>,
): () => void {
  const source: SearchSource = (query) => {
    const { vault, notes } = session.getState();
    return vault ? searchVault(query) : searchLocalNotes(notes, query);
  };
  const vaultPath = () => session.getState().vault?.path ?? null;
  let last = { text: text.getState(), vault: vaultPath() };
  const restart = () => search.change(last.text, source);
  const stops = [
    text.subscribe(() => {
      if (text.getState() === last.text) return;
      last = { ...last, text: text.getState() };
      restart();
    }),
    session.subscribe(() => {
      if (vaultPath() === last.vault) return;
      last = { ...last, vault: vaultPath() };
      restart();
    }),
  ];
  restart();
  return () => {
    for (const stop of stops) stop();
    search.dispose();
  };
}

export function createExplorerFeature(ws: ExplorerServices, api: ExplorerApi = vaultApi): ExplorerFeature {
  const search = new SearchController(ws.errors.show);
  return {
    actions: entryActions(entryHost(ws, api)),
    search,
    connect: () => followSearch(search, ws.search, ws.session, api.search),
  };
}
