// The note body's source editor: one CodeMirror view that follows the current
// document key, keeps each document's position and reports edits and files.

import { useEffect, useImperativeHandle, useRef, type Ref } from "react";
import { Compartment, EditorSelection, EditorState, type Extension } from "@codemirror/state";
import { EditorView, keymap, placeholder } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { defaultHighlightStyle, foldGutter, foldKeymap, syntaxHighlighting } from "@codemirror/language";
import { searchKeymap } from "@codemirror/search";
import { spacedInsertion } from "../model/note";
import { runEditorCommand, shortcutKeymap, wrapSelection, type EditorCommandId } from "./commands";
import { headingFold } from "./headingFold";
import { editorTheme, foldMarker, markupClasses } from "./theme";
import { editorViewStates } from "./viewStates";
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
  scrollToRatio(ratio: number): void;
  focus(): void;
}

export interface MarkdownEditorProps {
  documentKey: string;
  value: string;
  /** The text takes no changes: no typing, no commands, no dropped text. */
  readOnly?: boolean;
  shortcuts: Readonly<Record<string, string>>;
  onChange: (text: string) => void;
  onFiles?: (files: File[], source: FileSource) => void;
  onScroll?: (ratio: number) => void;
  ref?: Ref<MarkdownEditorHandle>;
}

/** A read-only document takes no change at all: neither typing nor commands nor handle operations. */
function readOnlyGuard(readOnly: boolean): Extension {
  return readOnly ? [EditorState.readOnly.of(true), EditorState.changeFilter.of(() => false)] : [];
}

/** Input by which the user scrolls or moves in the editor themselves. */
const userScrollEvents = ["wheel", "touchstart", "pointerdown", "keydown"] as const;

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

function storedSelection(key: string, length: number): EditorSelection {
  const stored = editorViewStates.get(key);
  if (!stored) return EditorSelection.single(0);
  return EditorSelection.single(clamp(stored.anchor, 0, length), clamp(stored.head, 0, length));
}

function scrollRatio(view: EditorView): number {
  const scroller = view.scrollDOM;
  const range = scroller.scrollHeight - scroller.clientHeight;
  return range > 0 ? scroller.scrollTop / range : 0;
}

export function MarkdownEditor(props: MarkdownEditorProps) {
  const { documentKey, value, shortcuts, ref } = props;
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const keyRef = useRef(documentKey);
  const replacingRef = useRef(false);
  const readOnlyRef = useRef(props.readOnly === true);
  /** The last text the editor reported, so the same value coming back is known without comparing it. */
  const reportedRef = useRef<string | null>(null);
  const shortcutSlot = useRef(new Compartment());
  const readOnlySlot = useRef(new Compartment());
  const buildRef = useRef<(() => Extension[]) | null>(null);
  // The latest callbacks, read by the view's listeners without recreating it.
  const propsRef = useRef(props);
  propsRef.current = props;

  const remember = (view: EditorView, key: string) => {
    const { anchor, head } = view.state.selection.main;
    editorViewStates.set(key, { anchor, head, scrollTop: view.scrollDOM.scrollTop });
  };

  // A new text's scroll position is put back once the view has laid it out. A scroll made before that
  // frame, by the user or through the handle (the preview it follows, a jump), is newer and wins.
  const restoreFrame = useRef<number | null>(null);
  const cancelRestore = () => {
    if (restoreFrame.current !== null) cancelAnimationFrame(restoreFrame.current);
    restoreFrame.current = null;
  };
  const restoreScroll = (view: EditorView, key: string, scrollTop: number) => {
    cancelRestore();
    restoreFrame.current = requestAnimationFrame(() => {
      restoreFrame.current = null;
      if (keyRef.current === key) view.scrollDOM.scrollTop = scrollTop;
    });
  };

  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const build = (): Extension[] => [
      history(),
      markdown(),
      headingFold,
      foldGutter({ markerDOM: foldMarker }),
      // The default style with the markup's class names beside it; a second highlighter would switch off
      // a style given as the fallback, so both are given as highlighters.
      syntaxHighlighting(defaultHighlightStyle),
      syntaxHighlighting(markupClasses),
      shortcutSlot.current.of(shortcutKeymap(propsRef.current.shortcuts)),
      readOnlySlot.current.of(readOnlyGuard(readOnlyRef.current)),
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, ...foldKeymap, indentWithTab]),
      EditorView.lineWrapping,
      placeholder("开始写作…"),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged && !update.selectionSet) return;
        remember(update.view, keyRef.current);
        if (!update.docChanged || replacingRef.current) return;
        const text = update.state.doc.toString();
        reportedRef.current = text;
        propsRef.current.onChange(text);
      }),
      EditorView.domEventHandlers({
        drop(event) {
          const files = Array.from(event.dataTransfer?.files ?? []);
          if (files.length === 0) return false;
          event.preventDefault();
          propsRef.current.onFiles?.(files, "drop");
          return true;
        },
        paste(event) {
          const files = Array.from(event.clipboardData?.files ?? []);
          if (files.length === 0) return false;
          event.preventDefault();
          propsRef.current.onFiles?.(files, "paste");
          return true;
        },
      }),
      editorTheme,
    ];
    buildRef.current = build;
    const text = propsRef.current.value;
    const key = propsRef.current.documentKey;
    keyRef.current = key;
    const view = new EditorView({
      parent: host,
      state: EditorState.create({ doc: text, selection: storedSelection(key, text.length), extensions: build() }),
    });
    viewRef.current = view;

    const onScroll = () => {
      remember(view, keyRef.current);
      propsRef.current.onScroll?.(scrollRatio(view));
    };
    view.scrollDOM.addEventListener("scroll", onScroll, { passive: true });
    for (const type of userScrollEvents) view.scrollDOM.addEventListener(type, cancelRestore, { passive: true });
    restoreScroll(view, key, editorViewStates.get(key)?.scrollTop ?? 0);
    return () => {
      cancelRestore();
      view.scrollDOM.removeEventListener("scroll", onScroll);
      for (const type of userScrollEvents) view.scrollDOM.removeEventListener(type, cancelRestore);
      view.destroy();
      viewRef.current = null;
    };
  }, []);

  const readOnly = props.readOnly === true;
  useEffect(() => {
    const view = viewRef.current;
    if (!view) return;
    const keyChanged = keyRef.current !== documentKey;
    // A read-only text was never the user's to edit: undo must not lead back to it.
    const wasReadOnly = readOnlyRef.current;
    readOnlyRef.current = readOnly;
    if (keyChanged) {
      remember(view, keyRef.current);
      keyRef.current = documentKey;
    } else if (value === reportedRef.current || view.state.doc.toString() === value) {
      if (wasReadOnly !== readOnly) view.dispatch({ effects: readOnlySlot.current.reconfigure(readOnlyGuard(readOnly)) });
      return;
    }
    reportedRef.current = null;
    const scrollTop = editorViewStates.get(documentKey)?.scrollTop ?? 0;
    const selection = storedSelection(documentKey, value.length);
    replacingRef.current = true;
    try {
      if (keyChanged || wasReadOnly || readOnly) {
        // A fresh state starts a fresh undo history, so undo never reaches another note's text.
        view.setState(
          EditorState.create({
            doc: value,
            selection,
            extensions: buildRef.current?.() ?? [],
          }),
        );
      } else {
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value }, selection });
      }
    } finally {
      replacingRef.current = false;
    }
    restoreScroll(view, documentKey, scrollTop);
    return cancelRestore;
  }, [documentKey, value, readOnly]);

  useEffect(() => {
    viewRef.current?.dispatch({ effects: shortcutSlot.current.reconfigure(shortcutKeymap(shortcuts)) });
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
          cancelRestore();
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
        scrollToRatio: (ratio) =>
          moveView((view) => {
            const scroller = view.scrollDOM;
            const range = Math.max(0, scroller.scrollHeight - scroller.clientHeight);
            scroller.scrollTop = clamp(Number.isFinite(ratio) ? ratio : 0, 0, 1) * range;
          }),
        focus: () => withView(undefined, (view) => view.focus()),
      };
    },
    [],
  );

  return <div className="markdown-editor" ref={hostRef} />;
}
