import { useEffect, useRef, useState } from "react";
import type { SearchHit } from "../api/types";
import type { NoteDocument } from "../model/note";
import { SearchController, searchLocalNotes, type SearchView } from "./search";

export interface NoteSearchOptions {
  /** The search text as typed. */
  text: string;
  /** The open vault's path, or null while none is open. */
  vaultPath: string | null;
  /** The vault's full-text search (the `search_notes` command). */
  searchVault: (query: string) => Promise<SearchHit[]>;
  /** The workspace's notes, searched in memory while no vault is open. */
  notes: readonly NoteDocument[];
  /** Shows a failed search in the workspace's error field. */
  showError: (text: string) => void;
}

/** The hits and the searching flag for the search text; restarts when the text or the vault changes. */
export function useNoteSearch({ text, vaultPath, searchVault, notes, showError }: NoteSearchOptions): SearchView {
  const latest = useRef({ searchVault, notes, showError });
  latest.current = { searchVault, notes, showError };
  const [controller] = useState(
    () => new SearchController((next) => setView(next), (message) => latest.current.showError(message)),
  );
  const [view, setView] = useState<SearchView>(() => controller.current());

  useEffect(() => {
    const hasVault = vaultPath !== null;
    controller.change(text, (query) =>
      hasVault ? latest.current.searchVault(query) : searchLocalNotes(latest.current.notes, query),
    );
  }, [controller, text, vaultPath]);

  useEffect(() => () => controller.dispose(), [controller]);

  return view;
}
