// Work done in slices: each after the page has painted, short enough that a
// key pressed meanwhile waits for one slice at most. Work the user is not
// looking at waits while the user types, clicks or scrolls.

import { afterPaint, userBusy, whenUserPauses } from "./afterPaint";
import { timerTask, type NextTask } from "./nextTask";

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

/** While the user does nothing, slices follow one another for about this long before the page paints, in milliseconds. */
export const IDLE_FRAME_MS = 48;

/**
 * The same while all that is left is out of view: each frame of a filling
 * preview costs the page a layout and the window a new picture, so fewer,
 * larger ones fill a long note in sooner, on a busy machine most of all.
 */
export const FAR_FRAME_MS = 250;

type When = "task" | "paint" | "pause";

/**
 * Runs `work` in slices, each given the time it must end by, whether the
 * user is busy and whether the page painted since the last slice, until
 * nothing is left. A slice runs after a paint; while the
 * user does nothing, more slices follow it, each a task of its own so a key
 * pressed meanwhile goes first, until the page is due to paint again.
 */
export function slices(work: (until: number, busy: boolean, painted: boolean) => Remaining, nextTask: NextTask = timerTask): Slices {
  let pending: { cancel: () => void; when: When } | null = null;
  /** When the slices since the last paint began. */
  let frameStart = 0;
  const schedule = (when: When) => {
    const step = when === "task" ? () => run(false) : () => ((frameStart = performance.now()), run(true));
    pending = { cancel: (when === "task" ? nextTask : when === "paint" ? afterPaint : whenUserPauses)(step), when };
  };
  function run(painted: boolean): void {
    pending = null;
    const left = work(performance.now() + SLICE_MS, userBusy(), painted);
    const busy = userBusy();
    if (!left.current && !(left.later && !busy)) {
      if (left.later) schedule("pause");
      return;
    }
    const frame = left.current ? IDLE_FRAME_MS : FAR_FRAME_MS;
    schedule(!busy && performance.now() - frameStart < frame ? "task" : "paint");
  }
  return {
    wake() {
      if (pending && pending.when !== "pause") return;
      pending?.cancel();
      schedule("paint");
    },
    stop() {
      pending?.cancel();
      pending = null;
    },
  };
}
