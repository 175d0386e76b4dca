// The explorer's own state while it is shown: which folders are open, what
// is selected, and the row being dragged with the folder under it.

import { parentPath } from "./entryTree";

export interface ExplorerSelection {
  path: string;
  isDirectory: boolean;
}

export interface ExplorerState {
  expanded: ReadonlySet<string>;
  selection: ExplorerSelection;
  /** The path being dragged, empty when none. */
  dragged: string;
  /** The folder under the drag, empty when none (a drop then goes to the root). */
  dropTarget: string;
}

export interface MoveRequest {
  path: string;
  /** The target folder, empty for the vault root. */
  target: string;
}

// Fixed names, whatever the settings say: the folders the app creates first.
export const INITIALLY_EXPANDED: readonly string[] = ["Larkpen Notes", "Larkpen Notes/Daily"];

export function initialExplorerState(active: string): ExplorerState {
  return {
    expanded: new Set(INITIALLY_EXPANDED),
    selection: { path: active, isDirectory: false },
    dragged: "",
    dropTarget: "",
  };
}

/** A click on a folder row selects it and opens or closes it. */
export function clickFolder(state: ExplorerState, path: string): ExplorerState {
  const expanded = new Set(state.expanded);
  if (!expanded.delete(path)) expanded.add(path);
  return { ...state, expanded, selection: { path, isDirectory: true } };
}

export function selectNote(state: ExplorerState, path: string): ExplorerState {
  return { ...state, selection: { path, isDirectory: false } };
}

/** The current note changed: it becomes the selection, unless a folder is selected. */
export function followCurrentNote(state: ExplorerState, active: string): ExplorerState {
  if (state.selection.isDirectory || state.selection.path === active) return state;
  return selectNote(state, active);
}

export function startDrag(state: ExplorerState, path: string): ExplorerState {
  return { ...state, dragged: path, dropTarget: "" };
}

/** The drag is over a folder row (a path) or over the tree's empty area (the empty path). */
export function dragOver(state: ExplorerState, target: string): ExplorerState {
  return state.dropTarget === target ? state : { ...state, dropTarget: target };
}

export function endDrag(state: ExplorerState): ExplorerState {
  return state.dragged === "" && state.dropTarget === "" ? state : { ...state, dragged: "", dropTarget: "" };
}

/**
 * A drop on a folder row or on the empty area: a move when a row is being
 * dragged onto somewhere other than itself, with the target folder opened.
 */
export function drop(state: ExplorerState, target: string): { state: ExplorerState; move: MoveRequest | null } {
  const { dragged } = state;
  const ended = endDrag(state);
  if (dragged === "" || dragged === target) return { state: ended, move: null };
  const expanded = target === "" ? ended.expanded : new Set(ended.expanded).add(target);
  return { state: { ...ended, expanded }, move: { path: dragged, target } };
}

/** While a drag is under way and no folder is under it, the whole tree shows as the target. */
export function rootDropShown(state: ExplorerState): boolean {
  return state.dragged !== "" && state.dropTarget === "";
}

/** Where a new folder goes: into the selected folder, else beside the selected note. */
export function newFolderParent(selection: ExplorerSelection): string {
  return selection.isDirectory ? selection.path : parentPath(selection.path);
}
