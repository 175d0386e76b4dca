// Split view: scrolling one pane scrolls the other to the same ratio. One
// flag serves both directions; it is set while the other pane is moved and
// cleared on the next animation frame, after the scroll event that the move
// itself causes, so the panes never echo each other.

export interface ScrollTarget {
  scrollToRatio(ratio: number): void;
}

export interface ScrollCouplingDeps {
  /** True while the view mode is "split". */
  isSplit: () => boolean;
  editor: () => ScrollTarget | null;
  preview: () => ScrollTarget | null;
  nextFrame?: (callback: () => void) => unknown;
}

export interface SplitScrollHandlers {
  /** For the editor's `onScroll`. */
  onEditorScroll: (ratio: number) => void;
  /** For the preview's `onScroll`. */
  onPreviewScroll: (ratio: number) => void;
}

export function createScrollCoupling(deps: ScrollCouplingDeps): SplitScrollHandlers {
  const nextFrame = deps.nextFrame ?? ((callback: () => void) => requestAnimationFrame(callback));
  let coupling = false;
  const follow = (other: () => ScrollTarget | null) => (ratio: number) => {
    if (coupling || !deps.isSplit()) return;
    coupling = true;
    other()?.scrollToRatio(ratio);
    nextFrame(() => {
      coupling = false;
    });
  };
  return { onEditorScroll: follow(deps.preview), onPreviewScroll: follow(deps.editor) };
}
