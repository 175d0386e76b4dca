// The hits of the full-text search, below the search field.

import { FileText } from "lucide-react";
import type { SearchHit } from "../api/types";
import type { UiTextKey } from "../i18n/texts";
import { trimWs } from "../model/note";
import "./explorer.css";

export interface SearchResultsProps {
  /** The search text as typed; the list shows only while it holds more than blanks. */
  text: string;
  hits: readonly SearchHit[];
  searching: boolean;
  label: (key: UiTextKey) => string;
  /** Opens the note at the hit's line. */
  onOpen: (hit: SearchHit) => void;
}

export function SearchResults({ text, hits, searching, label, onOpen }: SearchResultsProps) {
  if (trimWs(text) === "") return null;
  return (
    <ul className="search-results">
      <li>
        <small role="status">{searching ? label("searching") : `${hits.length} ${label("results")}`}</small>
      </li>
      {hits.length === 0 && !searching && <li className="search-empty">{label("noResults")}</li>}
      {hits.map((hit) => (
        <li key={`${hit.path}:${hit.lineNumber}`}>
          <button type="button" onClick={() => onOpen(hit)}>
            <FileText aria-hidden="true" />
            <strong>{hit.title}</strong>
            <small>{hit.excerpt}</small>
            <span>
              {hit.path} · {label("line")} {hit.lineNumber}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}
