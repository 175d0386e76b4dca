import { fireEvent } from "@testing-library/react";

import { USER_BUSY_MS as busy } from "./afterPaint";

// The module remembers the last input; each case starts with a fresh one.
async function freshModule() {
  vi.resetModules();
  return import("./afterPaint");
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
});

afterEach(() => {
  vi.useRealTimers();
});

const inputs: Record<string, () => void> = {
  key: () => fireEvent.keyDown(document.body, { key: "a" }),
  press: () => fireEvent.pointerDown(document.body),
  wheel: () => fireEvent.wheel(document.body),
  move: () => fireEvent.pointerMove(document.body),
};

describe("work that waits for the user to pause", () => {
  // [case, the inputs as [ms from when the work is asked for, kind], the ms from which it may run, by which it has run]
  test.each<[string, [number, string][], number, number]>([
    ["no input: after the next painted frame", [], 1, 40],
    ["a key just before: once the user counts as busy no more", [[-1, "key"]], busy - 1, busy + 40],
    ["a press just before", [[-1, "press"]], busy - 1, busy + 40],
    ["a wheel turn just before", [[-1, "wheel"]], busy - 1, busy + 40],
    ["a pointer that only moves is no input to wait for", [[-1, "move"]], 1, 40],
    ["keys coming faster than that: until the last one's time is over", [[-1, "key"], [busy / 2, "key"], [busy, "key"], [busy * 1.5, "key"]], busy * 2.5, busy * 2.5 + 40],
    ["a key long before counts for nothing", [[-busy * 3, "key"]], 1, 40],
  ])("%s", async (_, events, from, until) => {
    const { whenUserPauses } = await freshModule();
    // The work is asked for at `asked`; the inputs come at their times around it.
    const asked = busy * 5;
    const step = vi.fn();
    const timeline: [number, () => void][] = [
      [asked, () => whenUserPauses(step)],
      ...events.map(([at, kind]): [number, () => void] => [asked + at, inputs[kind]!]),
    ];
    for (const [at, happen] of timeline.sort((a, b) => a[0] - b[0])) {
      vi.advanceTimersByTime(at - performance.now());
      happen();
    }
    vi.advanceTimersByTime(asked + from - 1 - performance.now());
    expect(step).not.toHaveBeenCalled();
    vi.advanceTimersByTime(asked + until - performance.now());
    expect(step).toHaveBeenCalledTimes(1);
  });

  test("cancelled, while it waits for a frame or for the user, it never runs", async () => {
    const { whenUserPauses } = await freshModule();
    const step = vi.fn();
    const cancel = whenUserPauses(step);
    fireEvent.keyDown(document.body, { key: "a" });
    vi.advanceTimersByTime(50);
    cancel();
    vi.advanceTimersByTime(1000);
    expect(step).not.toHaveBeenCalled();
  });
});
