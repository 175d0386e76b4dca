// Full-text search behind the search field: a pause after the last change,
// then one search, whose answer counts only while the text it was made for
// is still the newest. Without a vault the notes in memory are searched.

import type { SearchHit } from "../api/types";
import { errorText } from "../api/bridge";
import type { NoteDocument } from "../model/note";
import { trimWs } from "../model/note";
import { createStore, type Store } from "../store/store";

export const SEARCH_DELAY_MS = 180;
export const LOCAL_HIT_LIMIT = 100;
export const TITLE_MATCH = "文件名匹配";

export interface SearchView {
  hits: SearchHit[];
  searching: boolean;
}

/** Where a search goes: the vault's search command, or the notes in memory. */
export type SearchSource = (query: string) => Promise<SearchHit[]> | SearchHit[];

/** The in-memory search: notes whose title and body hold the text, in list order, at most 100. */
export function searchLocalNotes(notes: readonly NoteDocument[], query: string): SearchHit[] {
  const needle = query.toLowerCase();
  const hits: SearchHit[] = [];
  for (const note of notes) {
    if (hits.length === LOCAL_HIT_LIMIT) break;
    if (!`${note.title}${note.content}`.toLowerCase().includes(needle)) continue;
    const lines = note.content.split("\n");
    const index = lines.findIndex((line) => line.toLowerCase().includes(needle));
    const excerpt = index >= 0 ? trimWs(lines[index]!) : "";
    hits.push({
      path: note.path,
      title: note.title,
      excerpt: excerpt || TITLE_MATCH,
      lineNumber: index >= 0 ? index + 1 : 1,
    });
  }
  return hits;
}

/**
 * The search state of the workspace, as a store of the hits and the
 * searching flag. Every change of the text or of the source raises the
 * generation; an answer, a failure or the end of a search is applied only
 * while the generation it was made under is still current.
 */
export class SearchController implements Store<SearchView> {
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private readonly view = createStore<SearchView>({ hits: [], searching: false });

  constructor(private readonly showError: (text: string) => void) {}

  getState = (): SearchView => this.view.getState();

  subscribe = (listener: () => void): (() => void) => this.view.subscribe(listener);

  /** The text as typed changed, or the vault did: the search starts over. */
  change(text: string, source: SearchSource): void {
    const generation = ++this.generation;
    this.cancelTimer();
    const query = trimWs(text);
    if (query === "") {
      this.set({ hits: [], searching: false });
      return;
    }
    // The previous hits stay listed while the next search runs.
    if (!this.getState().searching) this.set({ ...this.getState(), searching: true });
    this.timer = setTimeout(() => {
      this.timer = undefined;
      void this.run(generation, query, source);
    }, SEARCH_DELAY_MS);
  }

  /** Stops the pending search; answers still under way are dropped. */
  dispose(): void {
    this.generation++;
    this.cancelTimer();
  }

  private async run(generation: number, query: string, source: SearchSource): Promise<void> {
    const isCurrent = () => generation === this.generation;
    try {
      const hits = await source(query);
      if (isCurrent()) this.set({ ...this.getState(), hits });
    } catch (error) {
      if (isCurrent()) this.showError(errorText(error));
    } finally {
      if (isCurrent()) this.set({ ...this.getState(), searching: false });
    }
  }

  private cancelTimer(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  private set(view: SearchView): void {
    this.view.setState(view);
  }
}
