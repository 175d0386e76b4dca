// The top bar's search text, with its field: the toolbar's search button and
// the search shortcut focus the field from anywhere in the workspace.

import { createStore, type Store } from "../store/store";

export class SearchBox implements Store<string> {
  private readonly text = createStore("");
  /** The search field while it is mounted. */
  readonly input: { current: HTMLInputElement | null } = { current: null };

  getState = (): string => this.text.getState();

  subscribe = (listener: () => void): (() => void) => this.text.subscribe(listener);

  setText = (text: string): void => this.text.setState(text);

  /** Focuses the field and selects its text. */
  focus = (): void => {
    this.input.current?.focus();
    this.input.current?.select();
  };
}
