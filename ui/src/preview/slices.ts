// Work done in slices: each after the page has painted, short enough that a
// key pressed meanwhile waits for one slice at most. Work the user is not
// looking at waits while the user types, clicks or scrolls.

import { afterPaint, userBusy, whenUserPauses } from "./afterPaint";

/** About how long one slice may hold the page, in milliseconds. */
export const SLICE_MS = 8;

/** What is left after a slice: work the user waits for, and any work at all. */
export interface Remaining {
  current: boolean;
  later: boolean;
}

export interface Slices {
  /** New work came: the next slice runs after the next paint. */
  wake(): void;
  stop(): void;
}

/** Runs `work` in slices, each given the time it must end by and whether the user is busy, until nothing is left. */
export function slices(work: (until: number, busy: boolean) => Remaining): Slices {
  let pending: { cancel: () => void; soon: boolean } | null = null;
  const schedule = (soon: boolean) => {
    pending = { cancel: (soon ? afterPaint : whenUserPauses)(run), soon };
  };
  function run(): void {
    pending = null;
    const left = work(performance.now() + SLICE_MS, userBusy());
    if (left.current || (left.later && !userBusy())) schedule(true);
    else if (left.later) schedule(false);
  }
  return {
    wake() {
      if (pending?.soon) return;
      pending?.cancel();
      schedule(true);
    },
    stop() {
      pending?.cancel();
      pending = null;
    },
  };
}
