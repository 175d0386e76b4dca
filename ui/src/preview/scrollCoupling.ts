// Split view: scrolling one pane scrolls the other to the same ratio. A pane
// moved this way reports the move with a scroll event of its own, which must
// not move the first pane back: each pane's move is remembered with the
// ratio it left the pane at, and the pane's next report at that ratio is the
// move's own. Whenever that report comes (in the next frame or later), it is
// not echoed, so the panes never move each other back and forth.

export interface ScrollTarget {
  /** Scrolls to the ratio; answers the ratio the pane reports from then on (its scroll offset is whole pixels). */
  scrollToRatio(ratio: number): number | void;
}

export interface ScrollCouplingDeps {
  /** True while the view mode is "split". */
  isSplit: () => boolean;
  editor: () => ScrollTarget | null;
  preview: () => ScrollTarget | null;
}

export interface SplitScrollHandlers {
  /** For the editor's `onScroll`. */
  onEditorScroll: (ratio: number) => void;
  /** For the preview's `onScroll`. */
  onPreviewScroll: (ratio: number) => void;
}

/** How near a report must come to a move's ratio to be that move's, when the pane does not tell its ratio. */
const NEAR = 1e-3;

export function createScrollCoupling(deps: ScrollCouplingDeps): SplitScrollHandlers {
  // The ratio each pane was moved to and has not reported yet.
  const moved = { editor: null as { ratio: number; near: number } | null, preview: null as { ratio: number; near: number } | null };
  const follow = (from: "editor" | "preview", to: "editor" | "preview", other: () => ScrollTarget | null) => (ratio: number) => {
    const own = moved[from];
    moved[from] = null;
    if (own && Math.abs(ratio - own.ratio) <= own.near) return;
    if (!deps.isSplit()) return;
    const target = other();
    if (!target) return;
    const reached = target.scrollToRatio(ratio);
    moved[to] = typeof reached === "number" ? { ratio: reached, near: 1e-9 } : { ratio, near: NEAR };
  };
  return { onEditorScroll: follow("editor", "preview", deps.preview), onPreviewScroll: follow("preview", "editor", deps.editor) };
}
