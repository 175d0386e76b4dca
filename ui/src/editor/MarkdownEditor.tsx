// The note body's source editor: one CodeMirror view that follows the current
// document key, keeps each document's position and reports edits and files.

import { useEffect, useImperativeHandle, useRef, type Ref } from "react";
import { Annotation, type ChangeSet, Compartment, EditorSelection, EditorState, StateField, type Extension } from "@codemirror/state";
import { EditorView, keymap, placeholder } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { foldGutter, foldKeymap } from "@codemirror/language";
import { searchKeymap } from "@codemirror/search";
import { spacedInsertion } from "../model/note";
import { runEditorCommand, shortcutKeymap, wrapSelection, type EditorCommandId } from "./commands";
import { headingFold } from "./headingFold";
import { scrollerPresses } from "./scrollerPresses";
import { sectionedMarkdown } from "./sectionedMarkdown";
import { editorHighlightStyle, editorTheme, foldMarker, markupClasses } from "./theme";
import { viewportHighlighting } from "./viewportHighlighting";
import {
  cancelScrollRestore,
  documentKey,
  documentPosition,
  editorViewStates,
  rememberPosition,
  restoreScroll,
  scrollReport,
  storedSelection,
} from "./viewStates";
import "./editor.css";

export type FileSource = "drop" | "paste";

export interface MarkdownEditorHandle {
  execute(id: EditorCommandId): void;
  format(before: string, after?: string): void;
  insert(text: string): void;
  captureInsertionPoint(): number | null;
  insertAt(position: number | null, text: string): void;
  getSelection(): string;
  replaceSelection(text: string): void;
  reveal(offset: number): void;
  revealLine(line: number): void;
  /** Answers the scroll ratio the editor reports from then on. */
  scrollToRatio(ratio: number): number;
  focus(): void;
}

export interface MarkdownEditorProps {
  documentKey: string;
  value: string;
  /** The text takes no changes: no typing, no commands, no dropped text. */
  readOnly?: boolean;
  shortcuts: Readonly<Record<string, string>>;
  /** The new text, with the change set that made it, which maps positions of the old text into the new. */
  onChange: (text: string, changes: ChangeSet) => void;
  onFiles?: (files: File[], source: FileSource) => void;
  onScroll?: (ratio: number) => void;
  ref?: Ref<MarkdownEditorHandle>;
}

/** A read-only document takes no change at all: neither typing nor commands nor handle operations. */
function readOnlyGuard(readOnly: boolean): Extension {
  return readOnly ? [EditorState.readOnly.of(true), EditorState.changeFilter.of(() => false)] : [];
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

// Slots that change in place: a compartment is told apart per state, so every view can share them.
const shortcutSlot = new Compartment();
const readOnlySlot = new Compartment();

/** The replacement of the whole text from outside (a reload, another note), which is not reported. */
const outsideReplacement = Annotation.define<boolean>();

/**
 * The text as one string, made once per change: the report carries it, and the
 * same string coming back as the value is known at once, without a comparison.
 */
const shownText = StateField.define<string>({
  create: (state) => state.doc.toString(),
  update: (text, transaction) => (transaction.docChanged ? transaction.state.doc.toString() : text),
});

/** The editor's state for one document; the callbacks are read through `props`, so they may change. */
function documentState(key: string, text: string, readOnly: boolean, props: { readonly current: MarkdownEditorProps }): EditorState {
  return EditorState.create({
    doc: text,
    selection: storedSelection(key, text.length),
    extensions: [
      history(),
      sectionedMarkdown(),
      headingFold,
      foldGutter({ markerDOM: foldMarker }),
      // The default style with the markup's class names beside it.
      viewportHighlighting(editorHighlightStyle, markupClasses),
      shortcutSlot.of(shortcutKeymap(props.current.shortcuts)),
      readOnlySlot.of(readOnlyGuard(readOnly)),
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, ...foldKeymap, indentWithTab]),
      EditorView.lineWrapping,
      placeholder("开始写作…"),
      shownText,
      documentKey.of(key),
      documentPosition,
      scrollReport.of((ratio) => props.current.onScroll?.(ratio)),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged || update.transactions.some((tr) => tr.annotation(outsideReplacement))) return;
        props.current.onChange(update.state.field(shownText), update.changes);
      }),
      EditorView.domEventHandlers({
        drop(event) {
          const files = Array.from(event.dataTransfer?.files ?? []);
          if (files.length === 0) return false;
          event.preventDefault();
          props.current.onFiles?.(files, "drop");
          return true;
        },
        paste(event) {
          const files = Array.from(event.clipboardData?.files ?? []);
          if (files.length === 0) return false;
          event.preventDefault();
          props.current.onFiles?.(files, "paste");
          return true;
        },
      }),
      scrollerPresses,
      editorTheme,
    ],
  });
}

/**
 * Removes the page's selection from the text of a view without the focus. A
 * view without the focus leaves the page's selection alone, so once its text
 * is replaced the selection sits at the edge of the new lines, where the web
 * view draws a caret above the first line; focused again, the view puts its
 * own selection in place.
 */
function dropPageSelection(view: EditorView): void {
  const selection = view.contentDOM.ownerDocument.getSelection();
  if (selection?.anchorNode && view.contentDOM.contains(selection.anchorNode)) selection.removeAllRanges();
}

/** The stored scroll position of a document, to put back once its text is laid out. */
const storedScroll = (key: string) => restoreScroll.of(editorViewStates.get(key)?.scrollTop ?? 0);

export function MarkdownEditor(props: MarkdownEditorProps) {
  const { documentKey: key, value, shortcuts, ref } = props;
  const readOnly = props.readOnly === true;
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  // The latest props, read by the view's listeners without recreating it.
  const propsRef = useRef(props);
  propsRef.current = props;

  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const { documentKey: shownKey, value: text } = propsRef.current;
    const view = new EditorView({
      parent: host,
      state: documentState(shownKey, text, propsRef.current.readOnly === true, propsRef),
    });
    viewRef.current = view;
    view.dispatch({ effects: storedScroll(shownKey) });
    return () => {
      view.destroy();
      viewRef.current = null;
    };
  }, []);

  useEffect(() => {
    const view = viewRef.current;
    if (!view) return;
    const keyChanged = view.state.facet(documentKey) !== key;
    // A read-only text was never the user's to edit: undo must not lead back to it.
    const wasReadOnly = view.state.readOnly;
    if (keyChanged) {
      rememberPosition(view);
    } else if (value === view.state.field(shownText)) {
      if (wasReadOnly !== readOnly) view.dispatch({ effects: readOnlySlot.reconfigure(readOnlyGuard(readOnly)) });
      return;
    }
    // Read before the replacement, which files the position it leaves under the key.
    const restore = storedScroll(key);
    if (keyChanged || wasReadOnly || readOnly) {
      // A fresh state starts a fresh undo history, so undo never reaches another note's text.
      view.setState(documentState(key, value, readOnly, propsRef));
      view.dispatch({ effects: restore });
    } else {
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: value },
        selection: storedSelection(key, value.length),
        effects: restore,
        annotations: outsideReplacement.of(true),
      });
    }
    if (!view.hasFocus) dropPageSelection(view);
    return () => cancelScrollRestore(view);
  }, [key, value, readOnly]);

  useEffect(() => {
    viewRef.current?.dispatch({ effects: shortcutSlot.reconfigure(shortcutKeymap(shortcuts)) });
  }, [shortcuts]);

  useImperativeHandle(
    ref,
    (): MarkdownEditorHandle => {
      const withView = <T,>(fallback: T, run: (view: EditorView) => T): T => {
        const view = viewRef.current;
        return view ? run(view) : fallback;
      };
      // Operations that move the view: each is newer than a pending scroll restore.
      const moveView = (run: (view: EditorView) => void): void =>
        withView(undefined, (view) => {
          cancelScrollRestore(view);
          run(view);
        });
      const place = (view: EditorView, anchor: number) => {
        view.dispatch({ selection: EditorSelection.cursor(anchor), scrollIntoView: true });
        view.focus();
      };
      return {
        execute: (id) => moveView((view) => void runEditorCommand(view, id)),
        format: (before, after = "") => moveView((view) => void wrapSelection(view, before, after)),
        insert: (text) =>
          moveView((view) => {
            const { from, to } = view.state.selection.main;
            view.dispatch({
              changes: { from, to, insert: text },
              selection: EditorSelection.cursor(from + text.length),
              scrollIntoView: true,
              userEvent: "input",
            });
            view.focus();
          }),
        captureInsertionPoint: () => withView(null, (view) => (view.hasFocus ? view.state.selection.main.from : null)),
        insertAt: (position, text) =>
          moveView((view) => {
            const spaced = spacedInsertion(view.state.doc.toString(), position, text);
            view.dispatch({
              changes: { from: spaced.from, insert: spaced.insert },
              selection: EditorSelection.cursor(spaced.cursor),
              scrollIntoView: true,
              userEvent: "input",
            });
            view.focus();
          }),
        getSelection: () =>
          withView("", (view) => {
            const { from, to } = view.state.selection.main;
            return view.state.sliceDoc(from, to);
          }),
        replaceSelection: (text) =>
          moveView((view) => {
            const { from, to } = view.state.selection.main;
            view.dispatch({
              changes: { from, to, insert: text },
              selection: EditorSelection.single(from, from + text.length),
              scrollIntoView: true,
              userEvent: "input",
            });
            view.focus();
          }),
        reveal: (offset) => moveView((view) => place(view, clamp(Math.trunc(offset) || 0, 0, view.state.doc.length))),
        revealLine: (line) =>
          moveView((view) => {
            const number = clamp(Math.trunc(line) || 1, 1, view.state.doc.lines);
            place(view, view.state.doc.line(number).from);
          }),
        scrollToRatio: (ratio) => {
          let reached = 0;
          moveView((view) => {
            const scroller = view.scrollDOM;
            const range = Math.max(0, scroller.scrollHeight - scroller.clientHeight);
            scroller.scrollTop = clamp(Number.isFinite(ratio) ? ratio : 0, 0, 1) * range;
            reached = range > 0 ? scroller.scrollTop / range : 0;
          });
          return reached;
        },
        focus: () => withView(undefined, (view) => view.focus()),
      };
    },
    [],
  );

  return <div className="markdown-editor" ref={hostRef} />;
}
