// The explorer's folder tree: built from the vault listing, sorted the way
// the panel shows it, and flattened into the rows that are open.

import type { VaultEntry } from "../api/types";

export interface EntryTreeNode extends VaultEntry {
  children: EntryTreeNode[];
}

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

function sortTree(nodes: EntryTreeNode[]): void {
  nodes.sort(compareEntries);
  for (const node of nodes) if (node.children.length > 1) sortTree(node.children);
}

/**
 * The top-level nodes of a listing. An entry whose folder is not listed (or
 * is listed as a file) stands at the top level, so nothing listed is hidden.
 */
export function buildEntryTree(entries: readonly VaultEntry[]): EntryTreeNode[] {
  const nodes = new Map<string, EntryTreeNode>();
  for (const entry of entries) {
    if (!nodes.has(entry.path)) nodes.set(entry.path, { ...entry, children: [] });
  }
  const top: EntryTreeNode[] = [];
  for (const node of nodes.values()) {
    const parent = nodes.get(parentPath(node.path));
    if (parent && parent !== node && parent.isDirectory) parent.children.push(node);
    else top.push(node);
  }
  sortTree(top);
  return top;
}

/** The entries the explorer shows: every folder, and the files among the (filtered) notes. */
export function explorerEntries(entries: readonly VaultEntry[], notePaths: ReadonlySet<string>): VaultEntry[] {
  return entries.filter((entry) => entry.isDirectory || notePaths.has(entry.path));
}

/** The rows on screen: each node, then the children of the folders that are expanded. */
export function visibleRows(tree: readonly EntryTreeNode[], expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (nodes: readonly EntryTreeNode[], depth: number) => {
    for (const node of nodes) {
      rows.push({ node, depth });
      if (node.isDirectory && expanded.has(node.path)) walk(node.children, depth + 1);
    }
  };
  walk(tree, 0);
  return rows;
}
