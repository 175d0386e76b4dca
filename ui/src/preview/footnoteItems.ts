// The footnotes section goes to the page as its shell and its items: the
// shell is the section with, in its list, a placeholder where each item
// stands, and each item is handed over only when it is not the one the page
// holds already. So a key typed into one footnote's definition lays down
// that footnote again, not the hundreds of the section.

import type { Element, ElementContent, Root as HastRoot } from "hast";

/** The placeholder's tag: no element of a note is called so (raw HTML shows as text). */
export const FOOTNOTE_ITEM = "larkpen-footnote-item";

/** An item as a frame holds it: its tree only when the page was not handed the same item last time. */
export interface FootnoteItemFrame {
  /** Tells items apart: two with the same key show the same. */
  key: string;
  /** The place of its definition among the section's sources. */
  place: number;
  tree?: HastRoot;
}

/** An item as the page holds it; null when the page never got its tree. */
export interface FootnoteItem {
  key: string;
  place: number;
  tree: HastRoot | null;
}

/** The section's tree (a section holding a heading and the list of items) as its shell and its items, in order. */
export function splitSection(tree: HastRoot): { shell: HastRoot; items: Element[] } {
  const items: Element[] = [];
  const isElement = (node: ElementContent | HastRoot["children"][number], tagName: string): node is Element => node.type === "element" && node.tagName === tagName;
  const list = (node: Element): Element => ({
    ...node,
    children: node.children.map((child) => {
      if (!isElement(child, "li")) return child;
      items.push(child);
      return { type: "element", tagName: FOOTNOTE_ITEM, properties: { dataItem: items.length - 1 }, children: [] };
    }),
  });
  const section = (node: Element): Element => ({ ...node, children: node.children.map((child) => (isElement(child, "ol") ? list(child) : child)) });
  return { shell: { ...tree, children: tree.children.map((child) => (isElement(child, "section") ? section(child) : child)) }, items };
}

/** The items of a frame with their trees: those it leaves out are the ones held with the same key. */
export function resolveItems(frameItems: readonly FootnoteItemFrame[], held: readonly FootnoteItem[]): FootnoteItem[] {
  const trees = new Map(held.map((item) => [item.key, item.tree]));
  return frameItems.map(({ key, place, tree }) => ({ key, place, tree: tree ?? trees.get(key) ?? null }));
}
