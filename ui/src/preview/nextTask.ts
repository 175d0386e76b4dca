// Ways to run a step as a task of its own, so that what waits (a key, a
// message) goes first.

/** Runs `step` as a task of its own, after the messages that wait; answers a function that cancels it. */
export type NextTask = (step: () => void) => () => void;

export const timerTask: NextTask = (step) => {
  const timer = setTimeout(step, 0);
  return () => clearTimeout(timer);
};

/**
 * A task that follows at once, for a thread of its own: a chain of timers is
 * held back a few milliseconds a link, and a thread that sleeps between runs
 * waits for a core again on a busy machine, which made the model several
 * times slower there than one render of the body.
 */
export function messageTask(): NextTask {
  const channel = new MessageChannel();
  let waiting: (() => void) | null = null;
  channel.port1.onmessage = () => {
    const step = waiting;
    waiting = null;
    step?.();
  };
  return (step) => {
    waiting = step;
    channel.port2.postMessage(null);
    return () => {
      if (waiting === step) waiting = null;
    };
  };
}
