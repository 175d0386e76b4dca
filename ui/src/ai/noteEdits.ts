// How an AI answer reaches the open note. The workspace builds the panels'
// edit callbacks from its content edit and its editor handle with these, so
// both panels append by the same rule and nothing here writes a file.

import type { MarkdownEditorHandle } from "../editor/MarkdownEditor";
import { trimEndWs, trimWs } from "../model/note";

/** The body with trailing white space removed, a blank line, the trimmed text, one line feed. */
export function appendToBody(body: string, text: string): string {
  return `${trimEndWs(body)}\n\n${trimWs(text)}\n`;
}

export interface NoteEditCallbacks {
  onReplace: (text: string) => void;
  onAppend: (text: string) => void;
}

/** Replace and append on the open note, through the workspace's content edit. */
export function noteEditCallbacks(openContent: () => string, editContent: (content: string) => void): NoteEditCallbacks {
  return {
    onReplace: (text) => editContent(text),
    onAppend: (text) => editContent(appendToBody(openContent(), text)),
  };
}

export interface SelectionCallbacks {
  getSelection: () => string;
  onReplaceSelection: (text: string) => void;
}

type SelectionEditor = Pick<MarkdownEditorHandle, "getSelection" | "replaceSelection">;

/** The editor's selection, read and replaced at the moment of the call; empty without an editor. */
export function selectionCallbacks(editor: { readonly current: SelectionEditor | null }): SelectionCallbacks {
  return {
    getSelection: () => editor.current?.getSelection() ?? "",
    onReplaceSelection: (text) => editor.current?.replaceSelection(text),
  };
}
