// Work that must not hold up the frame the user is waiting for: it runs
// once the page has painted.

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
