// One piece of the body through the renderer's own parser (remark with
// GitHub-flavoured Markdown, as react-markdown runs it), parsed as it parses
// inside the whole body. Whether `[foo]` or `[^1]` is a reference depends on
// a definition existing anywhere in the body, so the labels the piece uses
// that are defined anywhere are written in front of it as definitions of
// their own (./labels), which the piece's tree then leaves out. The first
// line of the next piece is parsed after it: the cut between them holds only
// when that line, at the left margin, begins a block of its own (it then ends
// every container above it), and the piece's blocks are exactly the ones
// before it.

import type { FootnoteDefinition, Nodes, Root, RootContent } from "mdast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { definitionStubs, labelKey } from "./labels";

/** Everything the parse of a piece depends on: compared as a value, a piece is parsed again exactly when it changed. */
export interface ParseInput {
  /** The piece's text after the link pre-pass. */
  text: string;
  /** The first line of the next piece's text after the pre-pass, or null for the last piece. */
  lookahead: string | null;
  /** The body's first piece, where a byte order mark is no text. */
  first: boolean;
  /** Labels of links by reference that the piece may use and the body defines, as the piece writes them. */
  linkStubs: readonly string[];
  /** Labels of footnote calls that the piece may make and the body defines, as the piece writes them. */
  footnoteStubs: readonly string[];
}

/** A definition the piece holds (at any depth: in block quotes, list items, footnote definitions). */
export interface LinkDefinitionFound {
  /** How the parser matches labels to it. */
  key: string;
  /** How the renderer looks it up. */
  id: string;
  url: string;
  title: string | null;
}

export interface FootnoteDefinitionFound {
  key: string;
  id: string;
  node: FootnoteDefinition;
}

export interface PieceParse {
  /** The piece's blocks; only list items keep a position: their offsets in the piece's text before the pre-pass. */
  blocks: RootContent[];
  /** Its link definitions in text order. */
  links: LinkDefinitionFound[];
  /** Its footnote definitions in text order. */
  footnotes: FootnoteDefinitionFound[];
  /** Its footnote calls in the order the renderer numbers them (outside footnote definitions), by id. */
  calls: string[];
  /** The ids of the links and images by reference it holds. */
  refs: string[];
  /** The cut after the piece holds: the next piece's first line begins a block of its own. */
  holds: boolean;
}

const BYTE_ORDER_MARK = 0xfeff;

let processor: ReturnType<typeof createProcessor> | null = null;

function createProcessor() {
  return unified().use(remarkParse).use(remarkGfm).freeze();
}

function parseMarkdown(text: string): Root {
  processor ??= createProcessor();
  return processor.parse(text);
}

/** The renderer's id of a label: how it finds a definition. */
export const rendererId = (identifier: string) => identifier.toUpperCase();

function walk(node: Nodes, visit: (node: Nodes, inFootnote: boolean) => void, inFootnote = false): void {
  visit(node, inFootnote);
  if (!("children" in node)) return;
  const inside = inFootnote || node.type === "footnoteDefinition";
  for (const child of node.children) walk(child, visit, inside);
}

/**
 * Parses one piece. `sourceOffset` turns an offset of the piece's text after
 * the pre-pass into one of its text before it, for the list items' positions.
 */
export function parsePiece(input: ParseInput, sourceOffset: (offset: number) => number): PieceParse {
  const bom = input.first && input.text.charCodeAt(0) === BYTE_ORDER_MARK ? 1 : 0;
  const text = bom ? input.text.slice(1) : input.text;
  const stubs = definitionStubs(input.linkStubs, input.footnoteStubs, text);
  const start = stubs.length;
  const end = start + text.length;
  const tree = parseMarkdown(stubs + text + (input.lookahead ?? ""));
  const blocks: RootContent[] = [];
  let holds = true;
  for (const child of tree.children) {
    const from = child.position!.start.offset!;
    const to = child.position!.end.offset!;
    if (from < end && to > end) holds = false;
    if (from >= start && from < end) blocks.push(child);
  }
  if (input.lookahead !== null) holds &&= beginsAlone(tree, end, input.lookahead);
  const parse: PieceParse = { blocks, links: [], footnotes: [], calls: [], refs: [], holds };
  const refs = new Set<string>();
  for (const block of blocks) {
    walk(block, (node, inFootnote) => {
      if (node.type === "definition") {
        parse.links.push({ key: labelKey(node.identifier), id: rendererId(node.identifier), url: node.url, title: node.title ?? null });
      } else if (node.type === "footnoteDefinition") {
        parse.footnotes.push({ key: labelKey(node.identifier), id: rendererId(node.identifier), node });
      } else if (node.type === "footnoteReference" && !inFootnote) {
        parse.calls.push(rendererId(node.identifier));
      } else if (node.type === "linkReference" || node.type === "imageReference") {
        refs.add(rendererId(node.identifier));
      }
      keepItemPositions(node, (offset) => sourceOffset(offset - start) + bom);
    });
  }
  parse.refs = [...refs];
  return parse;
}

/**
 * Whether the next piece's first line, parsed after the piece, begins a
 * block of its own, the same block it begins when parsed alone. Only a line
 * at the left margin ends every container above it (one indented may still
 * belong to them); a byte order mark is text only away from the body's
 * start; and what is still open above it may change how its first line is
 * read (after indented code across blank lines, "3." is no list).
 */
function beginsAlone(tree: Root, end: number, lookahead: string): boolean {
  if (/^[ \t\uFEFF]/.test(lookahead)) return false;
  const after = tree.children.find((child) => child.position!.start.offset! === end);
  return after !== undefined && blockShape(after) === blockShape(parseMarkdown(lookahead).children[0]);
}

/** Whether two parses made the same blocks: what the next piece's first line is may change the end of a piece's last block (a blank line kept in a fence left open). */
export function sameBlocks(a: PieceParse, b: PieceParse): boolean {
  return sameValue(a.blocks, b.blocks);
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null || Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => sameValue((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

/** The kinds of a block and of the blocks within it, in order: what a line's reading decides. */
function blockShape(node: Nodes | undefined): string {
  if (!node) return "";
  if (!("children" in node) || node.type === "paragraph" || node.type === "heading" || node.type === "tableCell") return node.type;
  return `${node.type}(${node.children.map(blockShape).join(",")})`;
}

/** Drops the node's position unless it is a list item, whose offsets become the piece's own: the task boxes name their items by them. */
function keepItemPositions(node: Nodes, toPiece: (offset: number) => number): void {
  if (!node.position) return;
  if (node.type !== "listItem") {
    delete node.position;
    return;
  }
  const from = toPiece(node.position.start.offset!);
  const to = toPiece(node.position.end.offset!);
  node.position = { start: { line: 1, column: 1, offset: from }, end: { line: 1, column: 1, offset: to } };
}
