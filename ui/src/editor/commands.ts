// Formatting commands of the editor and the configurable key bindings that run them.

import { EditorSelection } from "@codemirror/state";
import { keymap, type EditorView, type KeyBinding } from "@codemirror/view";
import { redo, undo } from "@codemirror/commands";
import type { Extension } from "@codemirror/state";
import type { ShortcutCommandId } from "../model/settings";

export type EditorCommandId =
  | ShortcutCommandId
  | "taskList"
  | "quote"
  | "undo"
  | "redo";

const wrapMarkers: Record<string, readonly [string, string]> = {
  bold: ["**", "**"],
  italic: ["_", "_"],
  strike: ["~~", "~~"],
  link: ["[", "](url)"],
};

const linePrefixes: Record<string, string> = {
  heading1: "# ",
  heading2: "## ",
  heading3: "### ",
  bulletList: "- ",
  orderedList: "1. ",
  taskList: "- [ ] ",
  quote: "> ",
};

/** Puts the markers around the main selection and keeps the former text selected. */
export function wrapSelection(view: EditorView, before: string, after = ""): boolean {
  const { from, to } = view.state.selection.main;
  const text = view.state.sliceDoc(from, to);
  const start = from + before.length;
  view.dispatch({
    changes: { from, to, insert: before + text + after },
    selection: EditorSelection.single(start, start + text.length),
    scrollIntoView: true,
    userEvent: "input",
  });
  view.focus();
  return true;
}

/** Inserts the prefix at the start of the line that holds the selection's start. */
export function prefixLine(view: EditorView, prefix: string): boolean {
  const { from } = view.state.selection.main;
  const line = view.state.doc.lineAt(from);
  view.dispatch({
    changes: { from: line.from, insert: prefix },
    selection: EditorSelection.cursor(from + prefix.length),
    scrollIntoView: true,
    userEvent: "input",
  });
  view.focus();
  return true;
}

/** Runs one formatting command; answers whether the command was handled. */
export function runEditorCommand(view: EditorView, id: string): boolean {
  if (Object.hasOwn(wrapMarkers, id)) {
    const [before, after] = wrapMarkers[id]!;
    return wrapSelection(view, before, after);
  }
  if (Object.hasOwn(linePrefixes, id)) return prefixLine(view, linePrefixes[id]!);
  if (id === "undo" || id === "redo") {
    const done = id === "undo" ? undo(view) : redo(view);
    view.focus();
    return done;
  }
  return false;
}

/** One key binding per shortcut entry; a key whose command declines goes on to the next binding. */
export function shortcutKeymap(shortcuts: Readonly<Record<string, string>>): Extension {
  const bindings: KeyBinding[] = [];
  for (const [id, key] of Object.entries(shortcuts)) {
    if (typeof key !== "string" || key.trim() === "") continue;
    bindings.push({ key, run: (view) => runEditorCommand(view, id) });
  }
  return keymap.of(bindings);
}
