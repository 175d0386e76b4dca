import { taskOffsetNow, toggleTask, toggleTaskMarker } from "./tasks";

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
    toggleTask(0, true, "- [x] a", { content: "- [x] a", editContent });
    toggleTask(4, true, "- [ ] a", { content: "- [ ] a", editContent });
    expect(editContent).not.toHaveBeenCalled();
    toggleTask(0, true, "- [ ] a", { content: "- [ ] a", editContent });
    expect(editContent).toHaveBeenCalledExactlyOnceWith("- [x] a");
  });
});

describe("a tick on a preview that is behind the body", () => {
  const shown = "- [ ] one\n- [ ] two\n- [ ] three";
  test.each([
    // [what happened since the preview rendered, body now, the item ticked in the shown body, the body after the tick]
    ["nothing", shown, 10, "- [ ] one\n- [x] two\n- [ ] three"],
    ["typing after the item", shown + " more", 10, "- [ ] one\n- [x] two\n- [ ] three more"],
    ["typing at the end of the item's line", "- [ ] one\n- [ ] twofold\n- [ ] three", 10, "- [ ] one\n- [x] twofold\n- [ ] three"],
    ["typing inside the item's line", "- [ ] one\n- [ ] tw-o\n- [ ] three", 10, "- [ ] one\n- [ ] tw-o\n- [ ] three"],
    ["a line typed above the item", "new line\n" + shown, 10, "new line\n- [ ] one\n- [x] two\n- [ ] three"],
    ["an item removed above it", "- [ ] two\n- [ ] three", 10, "- [x] two\n- [ ] three"],
    ["a task added above it", "- [ ] zero\n" + shown, 20, "- [ ] zero\n- [ ] one\n- [ ] two\n- [x] three"],
    ["its own marker edited", "- [ ] one\n* [ ] two\n- [ ] three", 10, "- [ ] one\n* [ ] two\n- [ ] three"],
    ["the item deleted", "- [ ] one\n- [ ] three", 10, "- [ ] one\n- [ ] three"],
  ])("%s", (_, now, offset, result) => {
    let body = now;
    toggleTask(offset, true, shown, { content: now, editContent: (next) => (body = next) });
    expect(body).toBe(result);
  });

  test("an offset where the shown body has no task item finds nothing", () => {
    expect(taskOffsetNow(shown, `x${shown}`, 3)).toBeNull();
  });
});
