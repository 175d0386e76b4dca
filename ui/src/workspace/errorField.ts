// The header's one error field, as a store that any part of the workspace
// writes: a new text replaces the old one; loading a vault and opening a
// note clear it.

import { createStore, type Store } from "../store/store";

export interface ErrorField extends Store<string> {
  show(text: string): void;
  clear(): void;
  /** Clears the field when it still shows this text. */
  withdraw(text: string): void;
}

export function createErrorField(): ErrorField {
  const store = createStore("");
  return {
    getState: store.getState,
    subscribe: store.subscribe,
    show: (text) => store.setState(text),
    clear: () => store.setState(""),
    withdraw: (text) => {
      if (store.getState() === text) store.setState("");
    },
  };
}
