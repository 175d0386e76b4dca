import { pendingSpace } from "./usePendingSpace";

describe("the room kept for the pieces not yet rendered", () => {
  // [case, held so far, rendered px, rendered characters, whole characters, expected]
  test.each<[string, number | null, number, number, number, { held: number; box: number }]>([
    ["the first batch estimates the whole from what it rendered", null, 100, 1000, 10_000, { held: 1000, box: 900 }],
    ["a later batch keeps the height held", 1000, 400, 5000, 10_000, { held: 1000, box: 600 }],
    ["pieces taller than the estimate: a new one", 1000, 1200, 6000, 10_000, { held: 2000, box: 800 }],
    ["the last batch before the end", 1000, 990, 9900, 10_000, { held: 1000, box: 10 }],
    ["nothing rendered yet gives no room", null, 0, 0, 10_000, { held: 0, box: 0 }],
  ])("%s", (_, held, rendered, renderedText, wholeText, expected) => {
    expect(pendingSpace(held, rendered, renderedText, wholeText)).toEqual(expected);
  });
});
