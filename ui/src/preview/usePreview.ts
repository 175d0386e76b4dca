// The preview's workspace actions, made once for the page's life: note links,
// task ticks, the two jumps into the editor and the split-view scroll
// coupling. Each reads the session and the layout as they are when it runs,
// so the object keeps its identity and the regions that hold it never render
// again for it.

import { useRef, useState, type RefObject } from "react";
import { vaultApi } from "../api/vault";
import type { SearchHit } from "../api/types";
import type { OutlineNode } from "../model/outline";
import { currentNoteOf } from "../vault-session";
import type { Workspace } from "../workspace/workspace";
import { jumpToHeading, openSearchHit, type EditorJumpDeps } from "./jumps";
import type { MarkdownPreviewHandle } from "./MarkdownPreview";
import { createScrollCoupling, type SplitScrollHandlers } from "./scrollCoupling";
import { toggleTask } from "./tasks";
import { openWikiLink } from "./wikiLinks";

/** A note as the preview showed it: its path and the body its pieces showed. */
export interface ShownNote {
  path: string;
  content: string;
}

export interface PreviewFeature {
  /** The preview while it is mounted (split and preview modes). */
  handle: RefObject<MarkdownPreviewHandle | null>;
  /** A double-bracket link was clicked: opens the note it names, or says that none does. */
  openWikiLink: (target: string) => void;
  /**
   * A task checkbox changed in the preview of `shown`: rewrites that item's
   * marker, found again in the body as it is now, through the session's
   * content edit. A preview still showing another note changes nothing.
   */
  toggleTask: (itemOffset: number, checked: boolean, shown: ShownNote) => void;
  /** An outline entry: the editor's cursor goes to the heading. */
  jumpToHeading: (node: Pick<OutlineNode, "offset">) => void;
  /** A search result: opens its note and puts the editor's cursor on the hit's line. */
  openSearchHit: (hit: SearchHit) => Promise<void>;
  /** The editor's and the preview's scroll handlers. */
  syncSplitScroll: SplitScrollHandlers;
}

export type PreviewWorkspace = Pick<Workspace, "session" | "layout" | "editor" | "errors" | "search">;

function createPreviewFeature(ws: PreviewWorkspace, handle: RefObject<MarkdownPreviewHandle | null>): PreviewFeature {
  const { session, layout, editor, errors, search } = ws;
  const jumpDeps = (): EditorJumpDeps => ({
    viewMode: layout.getState().viewMode,
    setViewMode: (viewMode) => layout.set({ viewMode }),
    editor: () => editor.current,
  });
  const kindOf = (path: string) => session.getState().notes.find((note) => note.path === path)?.kind ?? "note";
  return {
    handle,
    openWikiLink: (target) =>
      openWikiLink(target, { notes: session.getState().notes, openNote: session.openNote, showError: errors.show }),
    toggleTask: (itemOffset, checked, shown) => {
      const note = currentNoteOf(session.getState());
      if (note?.path === shown.path) toggleTask(itemOffset, checked, shown.content, { content: note.content, editContent: session.editContent });
    },
    jumpToHeading: (node) => jumpToHeading(node, jumpDeps()),
    openSearchHit: (hit) =>
      openSearchHit(hit, {
        ...jumpDeps(),
        openNote: session.openNote,
        currentPath: () => currentNoteOf(session.getState())?.path,
        clearSearch: () => search.setText(""),
        // Notes in memory (no vault open) count their lines from the body already.
        readFile: session.getState().vault ? vaultApi.read : undefined,
        kindOf,
      }),
    syncSplitScroll: createScrollCoupling({
      isSplit: () => layout.getState().viewMode === "split",
      editor: () => editor.current,
      preview: () => handle.current,
    }),
  };
}

export function usePreview(ws: PreviewWorkspace): PreviewFeature {
  const handle = useRef<MarkdownPreviewHandle>(null);
  const [feature] = useState(() => createPreviewFeature(ws, handle));
  return feature;
}
