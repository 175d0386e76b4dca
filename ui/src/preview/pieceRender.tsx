// One piece of the body through the renderer, as it renders inside the whole
// body. The renderer is handed the piece's text behind definitions that
// render nothing (so labels defined elsewhere are references here too), the
// definitions of the whole body that win for those labels, and the footnote
// numbering as the pieces before it leave it; it renders no footnotes
// section of its own. What the piece defines and calls comes back, for the
// pieces after it. The footnotes section renders on its own, from the
// winning definitions and the numbering the whole body leaves.

import type { ReactNode } from "react";
import Markdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { defaultHandlers, type Handler, type Handlers, type State } from "mdast-util-to-hast";
import type { Definition, FootnoteDefinition, FootnoteReference, Nodes, Root, RootContent } from "mdast";
import type { Root as HastRoot } from "hast";
import { allowPreviewUrl } from "./links";
import { PieceContext, previewComponents, type PieceScope, type TaskItem } from "./previewElements";

/** Footnote numbering: the keys in the order of their first call, and how often each was called. */
export interface Footnotes {
  order: readonly string[];
  counts: ReadonlyMap<string, number>;
}

export const NO_FOOTNOTES: Footnotes = { order: [], counts: new Map() };

/** What a piece's render brings to the pieces after it. */
export interface PieceFacts {
  /** Its link definitions, by key, the first of each. */
  links: Map<string, Definition>;
  /** Its footnote definitions, by key, the first of each. */
  footnotes: Map<string, FootnoteDefinition>;
  /** Its footnote calls: each key once, in the order of its first call, with how often it is called. */
  calls: Map<string, number>;
  /** It renders nothing at all (it holds only definitions). */
  empty: boolean;
  /** It ends inside fenced code or an HTML block that only its end closed: the body must not be cut there. */
  openEnd: boolean;
}

export interface PieceRender extends PieceFacts, PieceScope {
  element: ReactNode;
  /** The text the renderer was given, in which the definitions' positions count. */
  source: string;
}

export interface PieceInput {
  /** The piece's text after the link pre-pass. */
  text: string;
  /** Definitions written in front of it, which render nothing. */
  stubs: string;
  /** The winning link definitions of the labels it may use. */
  links: ReadonlyMap<string, Definition>;
  /** The footnote numbering before it. */
  footnotes: Footnotes;
  /** The piece's offset for a task item at an offset of `text`. */
  itemOffset: (offset: number) => number;
}

const keyOf = (node: { identifier: string }) => String(node.identifier).toUpperCase();

function seed(state: State, footnotes: Footnotes): void {
  state.footnoteOrder.push(...footnotes.order);
  for (const [key, count] of footnotes.counts) state.footnoteCounts.set(key, count);
}

/** A handler of the tree's root, which answers a root where other handlers answer elements. */
function rootHandler(handle: (state: State, node: Root) => ReturnType<typeof defaultHandlers.root>): Handler {
  return handle as unknown as Handler;
}

function walk(node: Nodes, visit: (node: Nodes) => boolean): void {
  if (!visit(node) || !("children" in node)) return;
  for (const child of node.children) walk(child, visit);
}

const fenceLine = /^[ \t]*(`{3,}|~{3,})/;
const fenceCloser = /^[ \t]*(`{3,}|~{3,})[ \t]*$/;
// HTML blocks that blank lines do not end, by their start and their end.
const longHtml: [RegExp, RegExp][] = [
  [/^[ \t]*<(?:script|pre|style|textarea)(?:[ \t>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^[ \t]*<!--/, /-->/],
  [/^[ \t]*<\?/, /\?>/],
  [/^[ \t]*<![A-Za-z]/, />/],
  [/^[ \t]*<!\[CDATA\[/, /\]\]>/],
];

/** True when the block runs to the text's end only because the text ends: fenced code or an HTML block left open. */
function leftOpen(block: RootContent | undefined, text: string): boolean {
  const start = block?.position?.start.offset;
  const end = block?.position?.end.offset;
  if (!block || start === undefined || end === undefined) return false;
  const source = text.slice(start, end);
  if (block.type === "code") {
    const open = fenceLine.exec(source)?.[1];
    if (!open) return false;
    const lines = source.split("\n");
    const close = lines.length > 1 ? fenceCloser.exec(lines.at(-1)!)?.[1] : undefined;
    return !(close && close[0] === open[0] && close.length >= open.length);
  }
  if (block.type === "html") {
    const kind = longHtml.find(([begin]) => begin.test(source));
    return kind !== undefined && !kind[1].test(source);
  }
  return false;
}

/** Renders one piece with the definitions and numbering of the whole body around it. */
export function renderPiece(input: PieceInput): PieceRender {
  const facts: PieceFacts = { links: new Map(), footnotes: new Map(), calls: new Map(), empty: true, openEnd: false };
  const full = input.stubs + input.text;
  const stubLength = input.stubs.length;
  const collect = () => (tree: Root) => {
    walk(tree, (node) => {
      const start = node.position?.start.offset ?? 0;
      if (node.type === "definition" && start >= stubLength && !facts.links.has(keyOf(node))) facts.links.set(keyOf(node), node);
      if (node.type === "footnoteDefinition" && start >= stubLength) {
        if (!facts.footnotes.has(keyOf(node))) facts.footnotes.set(keyOf(node), node);
        return false;
      }
      return true;
    });
    facts.openEnd = leftOpen(tree.children.at(-1), full);
  };
  const seen = () => (tree: HastRoot) => {
    facts.empty = tree.children.length === 0;
  };
  const handlers: Handlers = {
    root: rootHandler((state, node) => {
      seed(state, input.footnotes);
      for (const [key, definition] of input.links) state.definitionById.set(key, definition);
      const root = defaultHandlers.root(state, node);
      // The footnotes section is the whole body's, rendered on its own.
      state.footnoteOrder.length = 0;
      return root;
    }),
    footnoteReference: (state: State, node: FootnoteReference) => {
      facts.calls.set(keyOf(node), (facts.calls.get(keyOf(node)) ?? 0) + 1);
      return defaultHandlers.footnoteReference(state, node);
    },
  };
  const render: PieceRender = {
    ...facts,
    element: null,
    source: full,
    taskItem: (offset) => (offset >= stubLength ? { render, offset: input.itemOffset(offset - stubLength) } : null),
  };
  const element = Markdown({
    children: full,
    remarkPlugins: [remarkGfm, collect],
    rehypePlugins: [seen],
    remarkRehypeOptions: { handlers },
    urlTransform: allowPreviewUrl,
    components: previewComponents,
  });
  return Object.assign(render, facts, { element: <PieceContext.Provider value={render}>{element}</PieceContext.Provider> });
}

/** A footnote definition with the piece render it came from, to find its task items again. */
export interface FootnoteSource {
  definition: FootnoteDefinition;
  piece: PieceScope;
}

/** Room in offsets for each definition's piece text: a task item's offset tells its definition. */
const DEFINITION_ROOM = 2 ** 26;

function shifted<T extends Nodes>(node: T, by: number): T {
  const copy = { ...node };
  if (node.position) {
    copy.position = {
      start: { ...node.position.start, offset: (node.position.start.offset ?? 0) + by },
      end: { ...node.position.end, offset: (node.position.end.offset ?? 0) + by },
    };
  }
  if ("children" in node) (copy as { children: Nodes[] }).children = node.children.map((child) => shifted(child, by));
  return copy;
}

/**
 * The footnotes section of the whole body: the winning footnote definitions
 * numbered as the body's calls leave them, their content resolved against
 * the winning link definitions. Null when nothing is called.
 */
export function renderFootnotes(footnotes: Footnotes, definitions: readonly FootnoteSource[], links: Iterable<Definition>): ReactNode {
  if (footnotes.order.length === 0) return null;
  const tree: RootContent[] = [...links, ...definitions.map(({ definition }, index) => shifted(definition, index * DEFINITION_ROOM))];
  const replace = () => (root: Root) => {
    root.children = tree;
  };
  const handlers: Handlers = {
    root: rootHandler((state, node) => {
      seed(state, footnotes);
      return defaultHandlers.root(state, node);
    }),
  };
  const scope: PieceScope = {
    taskItem: (offset) => definitions[Math.floor(offset / DEFINITION_ROOM)]?.piece.taskItem(offset % DEFINITION_ROOM) ?? null,
  };
  const element = Markdown({
    children: "",
    remarkPlugins: [replace],
    remarkRehypeOptions: { handlers },
    urlTransform: allowPreviewUrl,
    components: previewComponents,
  });
  return <PieceContext.Provider value={scope}>{element}</PieceContext.Provider>;
}

export type { TaskItem };
