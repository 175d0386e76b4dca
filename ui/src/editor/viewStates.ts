// Cursor, selection and scroll position per document, kept in memory for the
// page's life so they survive the editor being removed in the preview mode.

export interface EditorViewState {
  anchor: number;
  head: number;
  scrollTop: number;
}

export const editorViewStates = new Map<string, EditorViewState>();
