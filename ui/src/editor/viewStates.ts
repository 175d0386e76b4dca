// Cursor, selection and scroll position per document, kept in memory for the
// page's life so they survive the editor being removed in the preview mode;
// and the view plugin that keeps them. Each editor state names the document
// it shows, so the plugin files every change under the right key, and a new
// text's scroll position is put back in the view's own measure cycle, once it
// has laid the text out.

import { EditorSelection, Facet, StateEffect } from "@codemirror/state";
import { ViewPlugin, type EditorView, type PluginValue, type ViewUpdate } from "@codemirror/view";

export interface EditorViewState {
  anchor: number;
  head: number;
  scrollTop: number;
}

export const editorViewStates = new Map<string, EditorViewState>();

/** The document an editor state shows: the vault path, ":" and the note path. */
export const documentKey = Facet.define<string, string>({ combine: (keys) => keys[0] ?? "" });

/** Told the scroll position as a fraction of the scrollable height on every scroll. */
export const scrollReport = Facet.define<(ratio: number) => void>();

/** Puts the scroll position back to these pixels once the view has laid out its new text. */
export const restoreScroll = StateEffect.define<number>();

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

/** The document's stored selection, clamped to a text of this length; a cursor at 0 when none is stored. */
export function storedSelection(key: string, length: number): EditorSelection {
  const stored = editorViewStates.get(key);
  if (!stored) return EditorSelection.single(0);
  return EditorSelection.single(clamp(stored.anchor, 0, length), clamp(stored.head, 0, length));
}

/** Files the view's selection and scroll position under the document it shows. */
export function rememberPosition(view: EditorView): void {
  const { anchor, head } = view.state.selection.main;
  editorViewStates.set(view.state.facet(documentKey), { anchor, head, scrollTop: view.scrollDOM.scrollTop });
}

function scrollRatio(view: EditorView): number {
  const scroller = view.scrollDOM;
  const range = scroller.scrollHeight - scroller.clientHeight;
  return range > 0 ? scroller.scrollTop / range : 0;
}

/** Input by which the user scrolls or moves in the editor themselves. */
const userScrollEvents = ["wheel", "touchstart", "pointerdown", "keydown"] as const;

class DocumentPosition implements PluginValue {
  /** The scroll position still to put back, or null. */
  private pending: number | null = null;

  constructor(private readonly view: EditorView) {
    view.scrollDOM.addEventListener("scroll", this.scrolled, { passive: true });
    for (const type of userScrollEvents) view.scrollDOM.addEventListener(type, this.cancel, { passive: true });
  }

  update(update: ViewUpdate): void {
    if (update.docChanged || update.selectionSet) rememberPosition(update.view);
    for (const transaction of update.transactions) {
      for (const effect of transaction.effects) if (effect.is(restoreScroll)) this.schedule(effect.value);
    }
  }

  /** A scroll made before the restore (by the user, the preview it follows, a jump) is newer and wins. */
  cancel = (): void => {
    this.pending = null;
  };

  destroy(): void {
    this.cancel();
    this.view.scrollDOM.removeEventListener("scroll", this.scrolled);
    for (const type of userScrollEvents) this.view.scrollDOM.removeEventListener(type, this.cancel);
  }

  private scrolled = (): void => {
    rememberPosition(this.view);
    const ratio = scrollRatio(this.view);
    for (const report of this.view.state.facet(scrollReport)) report(ratio);
  };

  private schedule(scrollTop: number): void {
    this.pending = scrollTop;
    this.view.requestMeasure({
      key: this,
      read: () => null,
      write: () => {
        if (this.pending !== null) this.view.scrollDOM.scrollTop = this.pending;
        this.pending = null;
      },
    });
  }
}

/** Keeps the shown document's position in `editorViewStates` and restores its scroll position. */
export const documentPosition = ViewPlugin.fromClass(DocumentPosition);

/** Drops a pending scroll restore: something newer has moved the view. */
export function cancelScrollRestore(view: EditorView): void {
  view.plugin(documentPosition)?.cancel();
}
