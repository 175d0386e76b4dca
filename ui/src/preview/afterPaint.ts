// Work that must not hold up the frame the user is waiting for: it runs
// once the page has painted, and work that can wait longer also waits while
// the user is typing, clicking or scrolling.

/** Runs `step` after the next frame has been painted; answers a function that cancels it. */
export function afterPaint(step: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    // A timer set in the frame's callback runs once that frame has been painted.
    timer = setTimeout(step, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
}

/** How long after a key, a press or a wheel turn the user counts as busy, in milliseconds. */
export const USER_BUSY_MS = 500;

let lastInputAt = -Infinity;
let lastKeyAt = -Infinity;
const inputListeners = new Set<() => void>();

function noteInput(event: Event): void {
  lastInputAt = performance.now();
  if (event.type === "keydown") lastKeyAt = lastInputAt;
  for (const listener of inputListeners) listener();
}

// Watched from the page's start, so work asked for right after the click that opened a note knows of that click.
for (const type of ["keydown", "pointerdown", "wheel"]) {
  window.addEventListener(type, noteInput, { capture: true, passive: true });
}

/** True while keys keep coming: one came a short while ago. A press or a wheel turn does not count. */
export function userTyping(): boolean {
  return performance.now() - lastKeyAt < USER_BUSY_MS;
}

/** True while a key, a press or a wheel turn came a short while ago. */
export function userBusy(): boolean {
  return performance.now() - lastInputAt < USER_BUSY_MS;
}

/**
 * Runs `step` after a paint at which no key, press or wheel turn has come
 * for a short while; answers a function that cancels it.
 */
export function whenUserPauses(step: () => void): () => void {
  let cancel = afterPaint(check);
  function check(): void {
    const wait = lastInputAt + USER_BUSY_MS - performance.now();
    if (wait <= 0) return step();
    const timer = setTimeout(() => (cancel = afterPaint(check)), wait);
    cancel = () => clearTimeout(timer);
  }
  return () => cancel();
}

/**
 * Calls `changed` when the user becomes busy (a key, a press or a wheel
 * turn after a pause) and when the user pauses again; answers a function
 * that stops it.
 */
export function watchBusy(changed: (busy: boolean) => void): () => void {
  let busy = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const pause = () => {
    const wait = lastInputAt + USER_BUSY_MS - performance.now();
    if (wait > 0) {
      timer = setTimeout(pause, wait);
      return;
    }
    timer = undefined;
    busy = false;
    changed(false);
  };
  const input = () => {
    if (busy) return;
    busy = true;
    changed(true);
    timer = setTimeout(pause, USER_BUSY_MS);
  };
  inputListeners.add(input);
  return () => {
    inputListeners.delete(input);
    if (timer !== undefined) clearTimeout(timer);
  };
}
