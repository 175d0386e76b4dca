// A parsed piece made into the renderer's HTML tree, as it is made inside
// the whole body: with the body's winning definition for each label it
// refers to and the footnote numbering the pieces before it leave. The
// footnotes section is the whole body's and is made on its own, from the
// winning footnote definitions and the numbering the whole body leaves.
// What react-markdown does to the tree after remark-rehype (raw HTML shown
// as text, every address through the preview's filter) is done here too, so
// the tree only has to be turned into elements.

import type { Element, ElementContent, Root as HastRoot, RootContent as HastContent } from "hast";
import { urlAttributes } from "html-url-attributes";
import type { Definition, FootnoteDefinition, Root, RootContent } from "mdast";
import { defaultHandlers, toHast, type Handler, type Handlers, type State } from "mdast-util-to-hast";
import { allowPreviewUrl } from "./links";

/** The body's winning link definition of a label. */
export interface LinkTarget {
  url: string;
  title: string | null;
}

/** The numbering before a piece, of the footnotes it calls: where each was first called and how often so far. */
export interface NumberingBefore {
  /** How many footnotes were called before the piece. */
  length: number;
  called: ReadonlyMap<string, { index: number; count: number }>;
}

export interface PieceContext {
  /** The winning definitions of the labels the piece refers to, by the renderer's id. */
  links: ReadonlyMap<string, LinkTarget | null>;
  numbering: NumberingBefore;
}

/** A handler of the tree's root, which answers a root where other handlers answer elements. */
function rootHandler(handle: (state: State, node: Root) => HastRoot): Handler {
  return handle as unknown as Handler;
}

function definitionOf(id: string, target: LinkTarget): Definition {
  return { type: "definition", identifier: id.toLowerCase(), label: id, url: target.url, title: target.title };
}

/** The footnote order before the piece, with its called footnotes where they stand: only they are looked up. */
function orderBefore(numbering: NumberingBefore): string[] {
  const order = Array.from({ length: numbering.length }, (_, index) => `\u0000${index}`);
  for (const [id, { index }] of numbering.called) order[index] = id;
  return order;
}

function render(tree: Root, seed: (state: State) => void, section: "none" | "footnotes"): HastRoot {
  const handlers: Handlers = {
    root: rootHandler((state, node) => {
      seed(state);
      const root = defaultHandlers.root(state, node) as HastRoot;
      if (section === "none") state.footnoteOrder.length = 0;
      return root;
    }),
  };
  return finish(toHast(tree, { allowDangerousHtml: true, handlers }) as HastRoot);
}

/** One piece's tree; it makes no footnotes section of its own. */
export function pieceHast(blocks: readonly RootContent[], context: PieceContext): HastRoot {
  const tree: Root = { type: "root", children: blocks as RootContent[] };
  return render(
    tree,
    (state) => {
      for (const [id, target] of context.links) {
        // A label defined in a piece not parsed yet renders as a link to nowhere until it is.
        state.definitionById.set(id, definitionOf(id, target ?? { url: "", title: null }));
      }
      state.footnoteOrder.push(...orderBefore(context.numbering));
      for (const [id, { count }] of context.numbering.called) state.footnoteCounts.set(id, count);
    },
    "none",
  );
}

/** What the footnotes section of the whole body shows. */
export interface FootnotesContext {
  /** The footnotes in the order of their first call in the body, by id, and how often each was called. */
  order: readonly string[];
  counts: ReadonlyMap<string, number>;
  /** The winning definition of each footnote. */
  footnotes: ReadonlyMap<string, FootnoteDefinition>;
  /** The winning definition of each link label, for the references in the footnotes. */
  links: ReadonlyMap<string, LinkTarget>;
}

/** The footnotes section as the whole body's render ends with it, or null when nothing is called. */
export function footnotesHast(context: FootnotesContext): HastRoot | null {
  if (context.order.length === 0) return null;
  return render(
    { type: "root", children: [] },
    (state) => {
      state.footnoteOrder.push(...context.order);
      for (const [id, count] of context.counts) state.footnoteCounts.set(id, count);
      state.footnoteById.clear();
      for (const [id, definition] of context.footnotes) state.footnoteById.set(id, definition);
      state.definitionById.clear();
      for (const [id, target] of context.links) state.definitionById.set(id, definitionOf(id, target));
    },
    "footnotes",
  );
}

/** What react-markdown does to the tree before it makes elements of it: raw HTML becomes its text, addresses pass the filter. */
function finish(tree: HastRoot): HastRoot {
  const visit = (parent: HastRoot | Element) => {
    parent.children.forEach((child: HastContent | ElementContent, index) => {
      if (child.type === "raw") {
        parent.children[index] = { type: "text", value: child.value };
      } else if (child.type === "element") {
        filterAddresses(child);
        visit(child);
      }
    });
  };
  visit(tree);
  return tree;
}

function filterAddresses(element: Element): void {
  for (const key in urlAttributes) {
    if (!Object.hasOwn(urlAttributes, key) || !Object.hasOwn(element.properties, key)) continue;
    const tags = urlAttributes[key];
    if (tags === null || tags?.includes(element.tagName)) element.properties[key] = allowPreviewUrl(String(element.properties[key] || ""));
  }
}

