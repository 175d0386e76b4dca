import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// waitFor and the findBy queries wait this long before they fail: a bound on
// a test that hangs, long enough that a loaded machine never trips it (their
// own 1 s would); how fast a thing happens is the benchmarks' to say.
configure({ asyncUtilTimeout: 30_000 });

// jsdom lays nothing out; the editor measures text ranges when it scrolls a position into view.
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

afterEach(() => {
  cleanup();
  localStorage.clear();
});
