import { createScrollCoupling } from "./scrollCoupling";

function panes(mode = "split") {
  const frames: (() => void)[] = [];
  const editor = { scrollToRatio: vi.fn() };
  const preview = { scrollToRatio: vi.fn() };
  const state = { mode };
  const handlers = createScrollCoupling({
    isSplit: () => state.mode === "split",
    editor: () => editor,
    preview: () => preview,
    nextFrame: (callback) => frames.push(callback),
  });
  const frame = () => frames.splice(0).forEach((callback) => callback());
  return { handlers, editor, preview, frame, state };
}

describe("split scroll coupling", () => {
  test("each pane moves the other, and the move's own scroll event is not echoed", () => {
    const { handlers, editor, preview, frame } = panes();
    handlers.onEditorScroll(0.4);
    expect(preview.scrollToRatio).toHaveBeenCalledExactlyOnceWith(0.4);
    handlers.onPreviewScroll(0.4);
    expect(editor.scrollToRatio).not.toHaveBeenCalled();
    frame();
    handlers.onPreviewScroll(0.7);
    expect(editor.scrollToRatio).toHaveBeenCalledExactlyOnceWith(0.7);
    handlers.onEditorScroll(0.7);
    expect(preview.scrollToRatio).toHaveBeenCalledTimes(1);
  });

  test("one flag serves both directions until the next frame", () => {
    const { handlers, preview, frame } = panes();
    handlers.onEditorScroll(0.1);
    handlers.onEditorScroll(0.2);
    expect(preview.scrollToRatio.mock.calls).toEqual([[0.1]]);
    frame();
    handlers.onEditorScroll(0.3);
    expect(preview.scrollToRatio.mock.calls).toEqual([[0.1], [0.3]]);
  });

  test.each(["edit", "preview"])("in %s mode nothing moves", (mode) => {
    const { handlers, editor, preview } = panes(mode);
    handlers.onEditorScroll(0.5);
    handlers.onPreviewScroll(0.5);
    expect(editor.scrollToRatio).not.toHaveBeenCalled();
    expect(preview.scrollToRatio).not.toHaveBeenCalled();
  });
});
