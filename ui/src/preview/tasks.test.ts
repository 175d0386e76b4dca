import { toggleTask, toggleTaskMarker } from "./tasks";

describe("toggleTaskMarker", () => {
  test.each([
    // [body, offset of the item's bullet, checked, result]
    ["- [ ] a", 0, true, "- [x] a"],
    ["- [x] a", 0, false, "- [ ] a"],
    ["- [X] a\n* [x] b", 8, false, "- [X] a\n* [ ] b"],
    ["- [X] a\n+ [ ] b", 8, true, "- [X] a\n+ [x] b"],
    ["- [X] a", 0, true, "- [x] a"],
    ["12. [ ] a", 0, true, "12. [x] a"],
    ["1) [ ] a", 0, true, "1) [x] a"],
    ["> - [ ] a", 2, true, "> - [x] a"],
    ["-\n  [ ] later", 0, true, "-\n  [x] later"],
    ["> -\n>   [ ] later", 2, true, "> -\n>   [x] later"],
    ["-\t[ ] tab", 0, true, "-\t[x] tab"],
    // No task item starts at the offset: nothing changes.
    ["- [ ] a", 2, true, "- [ ] a"],
    ["- a [ ] b", 0, true, "- a [ ] b"],
    ["text", 0, true, "text"],
    ["- [ ] a", 99, true, "- [ ] a"],
  ])("%j at %d, checked %s: %j", (body, offset, checked, result) => {
    expect(toggleTaskMarker(body, offset, checked)).toBe(result);
  });

  test("the action hands on only a changed text", () => {
    const editContent = vi.fn();
    toggleTask(0, true, { content: "- [x] a", editContent });
    toggleTask(4, true, { content: "- [ ] a", editContent });
    expect(editContent).not.toHaveBeenCalled();
    toggleTask(0, true, { content: "- [ ] a", editContent });
    expect(editContent).toHaveBeenCalledExactlyOnceWith("- [x] a");
  });
});
