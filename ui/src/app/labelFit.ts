// Whether a row of buttons shows their labels or only their icons: labels
// while they fit the row's width, icons alone once they would overflow it.
// The width the labels need can only be measured while they show, so it is
// remembered for the way back.

import { useLayoutEffect, useRef, useState, type RefObject } from "react";

export interface LabelFit {
  compact: boolean;
  /** The row's width with its labels, as last measured; 0 before a measurement. */
  labelledWidth: number;
  /** The labels measured: other labels need another measurement. */
  labels: string;
}

export interface RowMeasure {
  /** The width the row has. */
  available: number;
  /** The width its content takes as it shows now. */
  needed: number;
}

export const labelledFit = (labels: string): LabelFit => ({ compact: false, labelledWidth: 0, labels });

/** The fit after a measurement of the row showing `fit`'s way, for these labels; `fit` itself when nothing changes. */
export function nextLabelFit(fit: LabelFit, labels: string, { available, needed }: RowMeasure): LabelFit {
  if (fit.labels !== labels) return labelledFit(labels);
  if (!fit.compact) return needed > available ? { compact: true, labelledWidth: needed, labels } : fit;
  return available >= fit.labelledWidth ? { ...fit, compact: false } : fit;
}

/**
 * The row's element and whether it shows icons alone. `labels` names the
 * labels shown (a change measures again). It checks after every render,
 * whenever the row's width changes and when web fonts have loaded.
 */
export function useLabelFit<T extends HTMLElement>(labels: string): [RefObject<T | null>, boolean] {
  const row = useRef<T>(null);
  const [fit, setFit] = useState(() => labelledFit(labels));

  useLayoutEffect(() => {
    const element = row.current;
    if (!element) return;
    // An unchanged fit is the same object, so React renders nothing for it.
    const check = () => setFit((current) => nextLabelFit(current, labels, { available: element.clientWidth, needed: element.scrollWidth }));
    check();
    // A web font that arrives late changes the labels' width, not the row's.
    const fonts = typeof document === "undefined" ? undefined : document.fonts;
    fonts?.addEventListener("loadingdone", check);
    const observer = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(check);
    observer?.observe(element);
    return () => {
      fonts?.removeEventListener("loadingdone", check);
      observer?.disconnect();
    };
  });

  return [row, fit.compact && fit.labels === labels];
}
