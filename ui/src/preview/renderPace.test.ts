import { RENDER_AT_ONCE, RenderPace } from "./renderPace";

describe("the preview's render pace", () => {
  // [what the batches before measured, as [characters, ms] each; the next batch's budget in characters]
  test.each<[string, [number, number][], number]>([
    ["nothing timed yet: a modest machine's pace, 100 a millisecond", [], 2000],
    ["a fast renderer: the budget grows", [[8000, 10]], 9000],
    ["a slow renderer: the budget shrinks", [[2000, 200]], 1100],
    ["a very slow one: no less than the least", [[1024, 1000]], 1024],
    ["never more than the most", [[200_000, 1], [200_000, 1], [200_000, 1]], 64 * 1024],
    ["too little text, or no time, tells nothing: ignored", [[500, 100], [4000, 0]], 2000],
    ["each measure weighs half against the pace before", [[4000, 10], [4000, 20]], 4500],
  ])("%s", (_, batches, budget) => {
    const pace = new RenderPace();
    for (const [chars, ms] of batches) pace.measured(chars, ms);
    expect(pace.budget(RENDER_AT_ONCE + 1)).toBe(budget);
  });

  test("a body that is not long renders whole, whatever the pace", () => {
    const pace = new RenderPace();
    pace.measured(2000, 200);
    expect(pace.budget(RENDER_AT_ONCE)).toBe(RENDER_AT_ONCE);
    expect(pace.budget(10)).toBe(10);
  });
});
