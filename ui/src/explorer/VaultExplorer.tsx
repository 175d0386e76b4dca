// The "notes" tab: the vault's folder tree with drag-and-drop moves, or the
// flat note list while no vault is open, above the footer of entry actions.

import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type ReactNode } from "react";
import { ChevronDown, ChevronRight, FileText, Folder, FolderOpen, Pencil, Plus, Trash2 } from "lucide-react";
import type { VaultEntry } from "../api/types";
import type { NoteDocument } from "../model/note";
import { formatShortDate } from "../workspace/layout";
import { lastSegment, withoutMarkdownExtension } from "./entryNames";
import { buildEntryTree, visibleRows, type EntryTreeNode } from "./entryTree";
import {
  clickFolder,
  drop,
  dragOver,
  endDrag,
  followCurrentNote,
  initialExplorerState,
  newFolderParent,
  rootDropShown,
  selectNote,
  startDrag,
  type ExplorerState,
} from "./explorerState";
import "./explorer.css";

export const INDENT_PX = 12;

/**
 * The type under which a row's drag carries its path. The web view cancels a
 * drag that carries no data at once; a type of our own is one that neither
 * the editor nor another program takes as text.
 */
export const ENTRY_DRAG_TYPE = "application/x-larkpen-entry";
const ROW_PADDING_PX = 6;

export interface VaultExplorerProps {
  /** The note list, already filtered by the search text. */
  notes: readonly NoteDocument[];
  entries: readonly VaultEntry[];
  /** The current note's path. */
  active: string;
  open: (path: string) => void;
  onOpenRoot: () => void;
  /** A new folder in this folder (empty for the root). */
  onCreateFolder: (parent: string) => void;
  onRename: (path: string, isFolder: boolean) => void;
  onDelete: (path: string, isFolder: boolean) => void;
  /** Moves the path into the target folder (empty for the root). */
  onMove: (path: string, targetFolder: string) => void;
  /** True while a vault is open. */
  native: boolean;
}

const classes = (...names: (string | false)[]) => names.filter(Boolean).join(" ");

/** Enter and Space act like a click on a row, as on a button. */
function activateOnKey(action: () => void) {
  return (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    action();
  };
}

/** The state, with the latest value at hand for handlers of events that follow each other faster than renders. */
function useExplorerState(active: string) {
  const [state, setState] = useState(() => initialExplorerState(active));
  const latest = useRef(state);
  const apply = useCallback((change: (state: ExplorerState) => ExplorerState) => {
    latest.current = change(latest.current);
    setState(latest.current);
  }, []);
  return { state, latest, apply };
}

export function VaultExplorer(props: VaultExplorerProps) {
  const { notes, entries, active, open, native } = props;
  const { state, latest, apply } = useExplorerState(active);

  useEffect(() => {
    apply((current) => followCurrentNote(current, active));
  }, [apply, active]);

  const tree = useMemo(() => buildEntryTree(entries), [entries]);
  const shownNotes = useMemo(() => new Set(notes.map((note) => note.path)), [notes]);
  const rows = useMemo(() => visibleRows(tree, state.expanded, shownNotes), [tree, state.expanded, shownNotes]);

  const openNote = (path: string) => {
    apply((current) => selectNote(current, path));
    open(path);
  };

  const beginDrag = (path: string) => (event: DragEvent) => {
    event.dataTransfer.setData(ENTRY_DRAG_TYPE, path);
    event.dataTransfer.effectAllowed = "move";
    apply((current) => startDrag(current, path));
  };

  const dropOn = (target: string) => (event: DragEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const result = drop(latest.current, target);
    apply(() => result.state);
    if (result.move) props.onMove(result.move.path, result.move.target);
  };

  const folderRow = (node: EntryTreeNode, depth: number) => {
    const expanded = state.expanded.has(node.path);
    const selected = state.selection.isDirectory && state.selection.path === node.path;
    const toggle = () => apply((current) => clickFolder(current, node.path));
    return (
      <div
        role="treeitem"
        aria-level={depth + 1}
        aria-expanded={expanded}
        aria-selected={selected}
        tabIndex={0}
        draggable
        className={classes("tree-row native-folder", selected && "selected", state.dropTarget === node.path && "drop-target")}
        style={{ paddingLeft: ROW_PADDING_PX + depth * INDENT_PX }}
        onClick={toggle}
        onKeyDown={activateOnKey(toggle)}
        onDragStart={beginDrag(node.path)}
        onDragOver={(event) => {
          event.preventDefault();
          event.stopPropagation();
          apply((current) => dragOver(current, node.path));
        }}
        onDrop={dropOn(node.path)}
      >
        {expanded ? <ChevronDown aria-hidden="true" /> : <ChevronRight aria-hidden="true" />}
        {expanded ? <FolderOpen aria-hidden="true" /> : <Folder aria-hidden="true" />}
        <span className="tree-open">{node.name}</span>
      </div>
    );
  };

  const noteRow = (path: string, label: string, updatedAt: number, depth: number, draggable: boolean) => {
    const selected = !state.selection.isDirectory && state.selection.path === path;
    return (
      <div
        role="treeitem"
        aria-level={depth + 1}
        aria-selected={selected}
        aria-current={path === active ? "page" : undefined}
        tabIndex={0}
        draggable={draggable}
        className={classes("tree-row tree-note", path === active && "active", selected && "selected")}
        style={{ paddingLeft: ROW_PADDING_PX + depth * INDENT_PX }}
        onClick={() => openNote(path)}
        onKeyDown={activateOnKey(() => openNote(path))}
        onDragStart={draggable ? beginDrag(path) : undefined}
        // Note rows take no drop, and the tree behind them must not take it either.
        onDragOver={(event) => event.stopPropagation()}
        onDrop={(event) => event.stopPropagation()}
      >
        <FileText aria-hidden="true" />
        <span className="tree-open">{label}</span>
        <small>{formatShortDate(updatedAt)}</small>
      </div>
    );
  };

  const list = native ? (
    <ul
      role="tree"
      className={classes("native-tree", rootDropShown(state) && "root-drop")}
      onDragOver={(event) => {
        event.preventDefault();
        apply((current) => dragOver(current, ""));
      }}
      onDrop={dropOn("")}
      onDragEnd={() => apply(endDrag)}
    >
      {rows.map(({ node, depth }) => (
        <li key={node.path} role="none">
          {node.isDirectory
            ? folderRow(node, depth)
            : noteRow(node.path, withoutMarkdownExtension(node.name), node.updatedAt, depth, true)}
        </li>
      ))}
    </ul>
  ) : (
    <ul role="tree" className="native-tree">
      {notes.map((note) => (
        <li key={note.path} role="none">
          {noteRow(note.path, note.title, note.updatedAt, 0, false)}
        </li>
      ))}
    </ul>
  );

  const { selection } = state;
  return (
    <section className="vault-explorer-panel">
      {list}
      <div className="vault-explorer-actions">
        <span className="vault-explorer-target" title={selection.path}>
          {withoutMarkdownExtension(lastSegment(selection.path))}
        </span>
        <FooterButton label="新建文件夹" disabled={!native} onClick={() => props.onCreateFolder(newFolderParent(selection))}>
          <Plus aria-hidden="true" />
        </FooterButton>
        <FooterButton label="重命名所选项" disabled={!native} onClick={() => props.onRename(selection.path, selection.isDirectory)}>
          <Pencil aria-hidden="true" />
        </FooterButton>
        <FooterButton
          label="删除所选项"
          className="danger"
          disabled={!native}
          onClick={() => props.onDelete(selection.path, selection.isDirectory)}
        >
          <Trash2 aria-hidden="true" />
        </FooterButton>
        <FooterButton label="打开根目录" disabled={!native} onClick={props.onOpenRoot}>
          <FolderOpen aria-hidden="true" />
        </FooterButton>
      </div>
    </section>
  );
}

interface FooterButtonProps {
  label: string;
  className?: string;
  disabled: boolean;
  onClick: () => void;
  children: ReactNode;
}

function FooterButton({ label, className, disabled, onClick, children }: FooterButtonProps) {
  return (
    <button type="button" className={className} title={label} aria-label={label} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}
