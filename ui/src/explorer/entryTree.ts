// The explorer's folder tree: built from the vault listing, sorted the way
// the panel shows it, and flattened into the rows that are open.

import type { VaultEntry } from "../api/types";

export interface EntryTreeNode extends VaultEntry {
  children: readonly EntryTreeNode[];
}

interface GrowingNode extends VaultEntry {
  children: GrowingNode[];
}

// Notes hold nothing: they all share one frozen empty list, which spares a
// vault of ten thousand notes as many arrays on every build.
const NO_CHILDREN: GrowingNode[] = Object.freeze([]) as unknown as GrowingNode[];

/** One visible row of the tree: the node and how deep it sits (top level 0). */
export interface TreeRow {
  node: EntryTreeNode;
  depth: number;
}

// One collator for every build: creating it per comparison costs more than the sort.
const nameOrder = new Intl.Collator();

/** Folders before notes, then newest first, then by name in locale order. */
export function compareEntries(a: VaultEntry, b: VaultEntry): number {
  if (a.isDirectory !== b.isDirectory) return a.isDirectory ? -1 : 1;
  if (a.updatedAt !== b.updatedAt) return b.updatedAt - a.updatedAt;
  return nameOrder.compare(a.name, b.name);
}

/** The path's folder: everything before its last "/", or the root's empty path. */
export function parentPath(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash >= 0 ? path.slice(0, slash) : "";
}

// Each list on its own: a bushy tree of n entries needs far fewer comparisons than one sort of all n.
function sortTree(nodes: GrowingNode[]): void {
  nodes.sort(compareEntries);
  for (const node of nodes) if (node.children.length > 1) sortTree(node.children);
}

/**
 * The top-level nodes of a listing. An entry whose folder is not listed (or
 * is listed as a file) stands at the top level, so nothing listed is hidden.
 */
export function buildEntryTree(entries: readonly VaultEntry[]): EntryTreeNode[] {
  const nodes = new Map<string, GrowingNode>();
  for (const { path, name, isDirectory, updatedAt } of entries) {
    if (!nodes.has(path)) nodes.set(path, { path, name, isDirectory, updatedAt, children: isDirectory ? [] : NO_CHILDREN });
  }
  const top: GrowingNode[] = [];
  for (const node of nodes.values()) {
    const parent = nodes.get(parentPath(node.path));
    if (parent && parent !== node && parent.isDirectory) parent.children.push(node);
    else top.push(node);
  }
  sortTree(top);
  return top;
}

/**
 * The rows on screen: each node, then the children of the folders that are
 * expanded. Every folder shows; a note shows only when its path is among
 * `shownNotes` (the note list after the search filter). The tree is built
 * once per listing, so a keystroke in the search field walks only the rows
 * that are open.
 */
export function visibleRows(
  tree: readonly EntryTreeNode[],
  expanded: ReadonlySet<string>,
  shownNotes: ReadonlySet<string>,
): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (nodes: readonly EntryTreeNode[], depth: number) => {
    for (const node of nodes) {
      if (!node.isDirectory && !shownNotes.has(node.path)) continue;
      rows.push({ node, depth });
      if (node.isDirectory && expanded.has(node.path)) walk(node.children, depth + 1);
    }
  };
  walk(tree, 0);
  return rows;
}
