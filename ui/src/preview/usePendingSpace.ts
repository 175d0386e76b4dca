// While a long body fills in batch by batch, a box after the rendered pieces
// holds the height that the rest will take: estimated from what is rendered,
// then kept, so the article's scroll height stays the same from one batch to
// the next (each change of it costs the web view a repaint of the pane), and
// meanwhile the scroll bar and the split view's coupling see about the whole
// note.

import { useLayoutEffect, useRef, type RefObject } from "react";

export interface PendingSpace {
  /** The height the rendered pieces and the box hold together. */
  held: number;
  /** The box's height. */
  box: number;
}

/**
 * The box for `rendered` pixels of rendered pieces, which hold `renderedText`
 * of the body's `wholeText` characters; `held` is the height held so far, if
 * any. Once the rendered pieces outgrow it, the estimate is made again.
 */
export function pendingSpace(held: number | null, rendered: number, renderedText: number, wholeText: number): PendingSpace {
  const total = held !== null && held >= rendered ? held : (rendered * wholeText) / Math.max(renderedText, 1);
  return { held: total, box: Math.max(0, total - rendered) };
}

/**
 * Sizes the box in `space`, which stands after the rendered pieces while the
 * body fills in; a note of its own (`note`) starts a new estimate.
 */
export function usePendingSpace(space: RefObject<HTMLElement | null>, renderedText: number, wholeText: number, note: string): void {
  const held = useRef<{ note: string; height: number } | null>(null);
  useLayoutEffect(() => {
    const box = space.current;
    const first = box?.parentElement?.firstElementChild;
    if (!box || !(first instanceof HTMLElement)) {
      held.current = null;
      return;
    }
    const before = held.current?.note === note ? held.current.height : null;
    const next = pendingSpace(before, box.offsetTop - first.offsetTop, renderedText, wholeText);
    held.current = { note, height: next.held };
    box.style.height = `${next.box}px`;
  }, [space, renderedText, wholeText, note]);
}
