// Look of the editor; its fonts and colours come from the root element's
// variables, so the light and the dark set of the theme both reach it.

import { EditorView } from "@codemirror/view";
import { HighlightStyle, defaultHighlightStyle } from "@codemirror/language";
import { tagHighlighter, tags } from "@lezer/highlight";

export const editorTheme = EditorView.theme({
  "&": { height: "100%", backgroundColor: "transparent" },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": {
    overflow: "auto",
    fontFamily: "var(--editor-font)",
    fontSize: "var(--editor-font-size)",
    backgroundColor: "transparent",
  },
  ".cm-content": { padding: "24px 0 60px", caretColor: "var(--editor-caret)", backgroundColor: "transparent" },
  ".cm-line": { padding: "0", lineHeight: "var(--editor-line-height)" },
  ".cm-gutters": { border: "none", color: "var(--editor-gutter-text)", backgroundColor: "transparent" },
  ".cm-foldGutter": { width: "18px" },
  ".cm-foldGutter .cm-gutterElement": { display: "flex", justifyContent: "center" },
  ".heading-fold-marker": {
    display: "inline-block",
    fontSize: "15px",
    lineHeight: "18px",
    color: "var(--editor-fold-marker-text)",
    transition: "transform 0.12s ease",
  },
  ".heading-fold-marker.open": { transform: "rotate(90deg)" },
  ".heading-fold-marker.closed": { transform: "none" },
  ".cm-panels, .cm-panel": { backgroundColor: "transparent" },
  ".cm-panel.cm-search": {
    background: "var(--editor-search-bg)",
    border: "1px solid var(--editor-search-border)",
    borderRadius: "8px",
    padding: "6px",
  },
});

/** The gutter marker of a foldable line. */
export function foldMarker(open: boolean): HTMLElement {
  const marker = document.createElement("span");
  marker.className = `heading-fold-marker ${open ? "open" : "closed"}`;
  marker.textContent = "›";
  marker.title = open ? "折叠章节" : "展开章节";
  return marker;
}

/**
 * The library's default highlight style without its underlines: headings and
 * links are told apart by the stylesheet's colours, not by a line under them.
 */
export const editorHighlightStyle = HighlightStyle.define(
  defaultHighlightStyle.specs.map((spec) => {
    if (spec.textDecoration !== "underline") return spec;
    const { textDecoration: _underline, ...rest } = spec;
    return rest;
  }),
);

/**
 * Class names for the Markdown syntax, so that the stylesheet can give
 * headings, links, strong and emphasised text their own look, and the
 * markers, addresses, escapes and comments (which the default style colours
 * for a light page) colours that read on the dark theme as well.
 */
export const markupClasses = tagHighlighter([
  { tag: tags.heading, class: "tok-heading" },
  { tag: tags.link, class: "tok-link" },
  { tag: tags.strong, class: "tok-strong" },
  { tag: tags.emphasis, class: "tok-emphasis" },
  // Every marker (`**`, `#`, `>`, `-`, brackets, backticks) is a processing instruction, a kind of meta.
  { tag: tags.meta, class: "tok-meta" },
  { tag: [tags.url, tags.atom, tags.contentSeparator, tags.labelName], class: "tok-url" },
  { tag: [tags.escape, tags.regexp, tags.special(tags.string)], class: "tok-escape" },
  { tag: tags.comment, class: "tok-comment" },
]);
