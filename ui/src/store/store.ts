// A small external store: one value, replaced whole, and the listeners told
// of each replacement. The workspace's stores are built on it, and React
// components read them through `useStore`, each taking only the part it shows.

export interface Store<T> {
  getState(): T;
  subscribe(listener: () => void): () => void;
}

export interface WritableStore<T> extends Store<T> {
  /** Replaces the value; nothing is told when the new value is the old one. */
  setState(next: T): void;
}

/** Listeners of one store; a listener that unsubscribes while being told leaves the others unaffected. */
export class Listeners {
  private readonly listeners = new Set<() => void>();

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

export function createStore<T>(initial: T): WritableStore<T> {
  let value = initial;
  const listeners = new Listeners();
  return {
    getState: () => value,
    subscribe: listeners.subscribe,
    setState(next) {
      if (Object.is(next, value)) return;
      value = next;
      listeners.notify();
    },
  };
}

/** Equal when both hold the same members (or items) by identity; for selections made of several fields. */
export function shallowEqual<T>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keysA = Object.keys(a);
  if (keysA.length !== Object.keys(b).length) return false;
  return keysA.every(
    (key) => Object.hasOwn(b, key) && Object.is((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]),
  );
}

/** Equal when both lists hold items that are equal by `shallowEqual`, in the same order. */
export function shallowEqualItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a === b || (a.length === b.length && a.every((item, index) => shallowEqual(item, b[index])));
}
