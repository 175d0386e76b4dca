// Syntax highlighting of what the editor shows, as `syntaxHighlighting` does
// it, starting at the view: the stock highlighter walks the blocks of the
// text one by one from its start up to the view on every change, which at the
// end of a long chapter is every block of it on each key. Here the
// highlighter is given the top-level blocks that reach into the view only,
// under the same top node, so it styles the same ranges with the same classes.

import { HighlightStyle, syntaxTree } from "@codemirror/language";
import { Prec, RangeSetBuilder, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { highlightTree, type Highlighter } from "@lezer/highlight";
import { Tree } from "@lezer/common";

/** The tree with only its top-level nodes that reach into `from` to `to`, at their places. */
export function treeAround(tree: Tree, from: number, to: number): Tree {
  const children: Tree[] = [];
  const positions: number[] = [];
  for (let node = tree.topNode.childAfter(from); node && node.from < to; node = node.nextSibling) {
    children.push(node.tree ?? node.toTree());
    positions.push(node.from);
  }
  return new Tree(tree.type, children, positions, tree.length);
}

/** The style classes of the view's visible ranges, rebuilt when the tree or the view changes. */
function highlighterPlugin(highlighters: readonly Highlighter[]) {
  // Above other decorations, as the stock highlighter is.
  return Prec.high(ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      private tree: Tree;
      private decoratedTo: number;
      private readonly marks = new Map<string, Decoration>();

      constructor(view: EditorView) {
        this.tree = syntaxTree(view.state);
        this.decorations = this.build(view);
        this.decoratedTo = view.viewport.to;
      }

      update(update: ViewUpdate): void {
        const tree = syntaxTree(update.state);
        const { viewport } = update.view;
        const decoratedTo = update.changes.mapPos(this.decoratedTo, 1);
        if (tree.length < viewport.to && tree.type === this.tree.type && decoratedTo >= viewport.to) {
          // The parse has not reached the view yet: the classes follow the text until it has.
          this.decorations = this.decorations.map(update.changes);
          this.decoratedTo = decoratedTo;
        } else if (tree !== this.tree || update.viewportChanged) {
          this.tree = tree;
          this.decorations = this.build(update.view);
          this.decoratedTo = viewport.to;
        }
      }

      private build(view: EditorView): DecorationSet {
        if (this.tree.length === 0) return Decoration.none;
        const builder = new RangeSetBuilder<Decoration>();
        for (const { from, to } of view.visibleRanges) {
          highlightTree(treeAround(this.tree, from, to), highlighters, (start, end, style) => builder.add(start, end, this.mark(style)), from, to);
        }
        return builder.finish();
      }

      private mark(style: string): Decoration {
        let mark = this.marks.get(style);
        if (!mark) this.marks.set(style, (mark = Decoration.mark({ class: style })));
        return mark;
      }
    },
    { decorations: (plugin) => plugin.decorations },
  ));
}

/** Highlights the view with the highlighters in order, and mounts the style sheets that come with them. */
export function viewportHighlighting(...highlighters: Highlighter[]): Extension {
  const sheets = highlighters.flatMap((highlighter) =>
    highlighter instanceof HighlightStyle && highlighter.module ? [EditorView.styleModule.of(highlighter.module)] : [],
  );
  return [highlighterPlugin(highlighters), ...sheets];
}
