import { createScrollCoupling } from "./scrollCoupling";

/** Two panes whose scroll offsets are whole pixels of the given ranges, as the real panes' are. */
function panes(mode = "split", ranges = { editor: 1000, preview: 3000 }) {
  const pane = (range: number) => {
    const target = { at: 0, scrollToRatio: vi.fn((ratio: number) => (target.at = Math.round(Math.min(Math.max(ratio, 0), 1) * range)) / range) };
    return target;
  };
  const editor = pane(ranges.editor);
  const preview = pane(ranges.preview);
  const state = { mode };
  const handlers = createScrollCoupling({
    isSplit: () => state.mode === "split",
    editor: () => editor,
    preview: () => preview,
  });
  // The scroll event a pane's move causes, with the ratio it reports.
  const echo = (side: "editor" | "preview") =>
    side === "editor" ? handlers.onEditorScroll(editor.at / ranges.editor) : handlers.onPreviewScroll(preview.at / ranges.preview);
  return { handlers, editor, preview, echo, state };
}

describe("split scroll coupling", () => {
  test("each pane moves the other, and the move's own scroll event is not echoed", () => {
    const { handlers, editor, preview, echo } = panes();
    handlers.onEditorScroll(0.4);
    expect(preview.scrollToRatio).toHaveBeenCalledExactlyOnceWith(0.4);
    echo("preview");
    expect(editor.scrollToRatio).not.toHaveBeenCalled();
    handlers.onPreviewScroll(0.7);
    expect(editor.scrollToRatio).toHaveBeenCalledExactlyOnceWith(0.7);
    echo("editor");
    expect(preview.scrollToRatio).toHaveBeenCalledTimes(1);
  });

  test("a move's scroll event that comes frames later is still not echoed, so panes whose pixels round differently come to rest", () => {
    const { handlers, editor, preview, echo } = panes("split", { editor: 412_715, preview: 236_164 });
    handlers.onEditorScroll(0.3333333);
    // However late the preview's own report comes (its pixel makes another ratio than the editor's), it moves nothing back.
    echo("preview");
    expect(preview.at / 236_164).not.toBe(0.3333333);
    expect(preview.scrollToRatio).toHaveBeenCalledTimes(1);
    expect(editor.scrollToRatio).not.toHaveBeenCalled();
  });

  test("after a move's own report, the moved pane's next scroll is the user's and moves the other", () => {
    const { handlers, editor, preview, echo } = panes();
    handlers.onEditorScroll(0.2);
    echo("preview");
    handlers.onPreviewScroll(0.5);
    expect(editor.scrollToRatio).toHaveBeenCalledExactlyOnceWith(0.5);
    expect(preview.scrollToRatio).toHaveBeenCalledTimes(1);
  });

  test("a user's scroll of the moved pane before its move's report came moves the other pane", () => {
    const { handlers, editor } = panes();
    handlers.onEditorScroll(0.2);
    // The move left the preview where it was (no report); the user then scrolls it.
    handlers.onPreviewScroll(0.9);
    expect(editor.scrollToRatio).toHaveBeenCalledExactlyOnceWith(0.9);
  });

  test("a pane that does not tell its ratio: a report near the ratio asked for is the move's own", () => {
    const moves: number[] = [];
    const handlers = createScrollCoupling({
      isSplit: () => true,
      editor: () => ({ scrollToRatio: (ratio) => void moves.push(ratio) }),
      preview: () => ({ scrollToRatio: (ratio) => void moves.push(ratio) }),
    });
    handlers.onEditorScroll(0.5);
    handlers.onPreviewScroll(0.5000001);
    expect(moves).toEqual([0.5]);
  });

  test.each(["edit", "preview"])("in %s mode nothing moves", (mode) => {
    const { handlers, editor, preview } = panes(mode);
    handlers.onEditorScroll(0.5);
    handlers.onPreviewScroll(0.5);
    expect(editor.scrollToRatio).not.toHaveBeenCalled();
    expect(preview.scrollToRatio).not.toHaveBeenCalled();
  });
});
