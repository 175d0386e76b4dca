import { useMemo, useSyncExternalStore } from "react";
import type { Store } from "./store";

const identity = <T,>(value: T) => value;

/**
 * The part of a store's value that a component shows. The component renders
 * again only when that part changes by `equal` (identity unless given), not
 * on every change of the store.
 */
export function useStore<T, S = T>(
  store: Store<T>,
  select: (state: T) => S = identity as (state: T) => S,
  equal: (a: S, b: S) => boolean = Object.is,
): S {
  // Remembers the last selection, so a change elsewhere in the value answers the same selection.
  const selection = useMemo(() => {
    let memo: { state: T; selected: S } | undefined;
    return () => {
      const state = store.getState();
      if (memo && Object.is(memo.state, state)) return memo.selected;
      const selected = select(state);
      if (memo && equal(memo.selected, selected)) {
        memo = { state, selected: memo.selected };
        return memo.selected;
      }
      memo = { state, selected };
      return selected;
    };
  }, [store, select, equal]);
  return useSyncExternalStore(store.subscribe, selection, selection);
}
