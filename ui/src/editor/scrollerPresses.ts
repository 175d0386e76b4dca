// A press in the editor's column beside the text: where the web view's
// overlay scrollbar lies over the text's right edge, the press lands on the
// scroller, which the web view then focuses. The scroller takes no keys
// (Space scrolls a page) while the editor looks focused, so the focus goes
// on to the text at once, and a press that scrolled nothing (a click, not a
// drag of the scrollbar) puts the caret at the nearest place in the text.

import { EditorSelection } from "@codemirror/state";
import { EditorView, ViewPlugin } from "@codemirror/view";

interface Press {
  x: number;
  y: number;
  scrollTop: number;
}

export const scrollerPresses = ViewPlugin.fromClass(
  class {
    private press: Press | null = null;

    constructor(private readonly view: EditorView) {
      view.scrollDOM.addEventListener("mousedown", this.pressed);
      view.scrollDOM.addEventListener("focus", this.focused);
    }

    private readonly pressed = (event: MouseEvent): void => {
      const scroller = this.view.scrollDOM;
      if (event.target !== scroller || event.button !== 0) return;
      this.press = { x: event.clientX, y: event.clientY, scrollTop: scroller.scrollTop };
      scroller.ownerDocument.addEventListener("mouseup", this.released, { capture: true, once: true });
    };

    private readonly released = (): void => {
      const press = this.press;
      this.press = null;
      if (!press || this.view.scrollDOM.scrollTop !== press.scrollTop) return;
      const position = this.view.posAtCoords({ x: press.x, y: press.y }, false);
      this.view.dispatch({ selection: EditorSelection.cursor(position), userEvent: "select.pointer" });
      this.view.focus();
    };

    private readonly focused = (event: FocusEvent): void => {
      if (event.target === this.view.scrollDOM) this.view.focus();
    };

    destroy(): void {
      const scroller = this.view.scrollDOM;
      scroller.removeEventListener("mousedown", this.pressed);
      scroller.removeEventListener("focus", this.focused);
      scroller.ownerDocument.removeEventListener("mouseup", this.released, { capture: true });
    }
  },
);
