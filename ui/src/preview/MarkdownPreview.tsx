// The rendered note body beside or instead of the editor. GitHub-flavoured
// Markdown without raw HTML; links, images and task checkboxes are our own
// elements. The article is the scrolling element and reports its scroll
// ratio for the split view.
//
// The body renders in pieces (./previewDocument), in slices after the page
// has painted, so neither a keystroke nor the click that opens a long note
// waits for the preview. Each piece's elements sit in a box of their own,
// and between two boxes stands the line break that the renderer puts
// between two blocks, so with the boxes taken away the markup is the whole
// body's. A piece not rendered yet keeps the room of about its height.

import {
  Fragment,
  memo,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type Ref,
  type UIEvent,
} from "react";
import { VaultImageCache } from "./imageCache";
import { PreviewDocument, type PreviewHost } from "./previewDocument";
import { PreviewContext, type PreviewScope } from "./previewElements";
import { slices } from "./slices";
import { ImageCacheContext } from "./VaultImage";
import "./preview.css";

export interface MarkdownPreviewHandle {
  /** Scrolls to clamp(ratio, 0, 1) of the scrollable height; answers the scroll ratio the preview reports from then on. */
  scrollToRatio(ratio: number): number;
}

export interface MarkdownPreviewProps {
  /** The note's body. */
  markdown: string;
  /** The note's vault-relative path, against which images resolve. */
  notePath: string;
  /** A double-bracket link was clicked; called with its target. */
  onOpenWiki: (target: string) => void;
  /**
   * A task checkbox changed; called with the offset in `shownBody` of the
   * task's list item (its bullet or number), the new checked state and the
   * body that the offset counts in (the body the user saw).
   */
  onToggleTask: (itemOffset: number, checked: boolean, shownBody: string) => void;
  /** Called on every scroll with the scroll ratio, 0 to 1. */
  onScroll?: (ratio: number) => void;
  ref?: Ref<MarkdownPreviewHandle>;
}

function scrollRange(element: HTMLElement): number {
  return Math.max(0, element.scrollHeight - element.clientHeight);
}

function clamp01(ratio: number): number {
  return Math.min(Math.max(ratio, 0), 1);
}

/** The first and last of the boxes (by id, in order) that the article's visible area reaches. */
function boxesInView(article: HTMLElement | null, boxes: ReadonlyMap<number, HTMLElement>, ids: readonly number[]): { first: number; last: number } | null {
  if (!article || article.clientHeight === 0 || ids.length === 0) return null;
  const top = article.scrollTop;
  const bottom = top + article.clientHeight;
  const box = (index: number) => boxes.get(ids[index]!);
  if (ids.some((id) => !boxes.has(id))) return null;
  // The first box whose end is below the top, and the last whose start is above the bottom.
  let low = 0;
  let high = ids.length - 1;
  while (low < high) {
    const mid = (low + high) >> 1;
    const element = box(mid)!;
    if (element.offsetTop + element.offsetHeight <= top) low = mid + 1;
    else high = mid;
  }
  const first = low;
  high = ids.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (box(mid)!.offsetTop < bottom) low = mid;
    else high = mid - 1;
  }
  return { first, last: low };
}

interface BoxProps {
  document: PreviewDocument;
  id: number;
  boxes: Map<number, HTMLElement>;
}

/** One piece's box: its rendered elements, or the room they will take. */
const PieceBox = memo(function PieceBox({ document, id, boxes }: BoxProps) {
  const subscribe = useCallback((listener: () => void) => document.subscribeSlot(id, listener), [document, id]);
  const view = useSyncExternalStore(subscribe, () => document.slotView(id));
  const register = useCallback(
    (element: HTMLDivElement | null) => {
      if (element) boxes.set(id, element);
      else boxes.delete(id);
    },
    [boxes, id],
  );
  if (view.element === null) {
    return <div ref={register} className="preview-piece preview-pending" style={{ height: `calc(${view.pending} * var(--pending-height-per-char))` }} />;
  }
  return (
    <div ref={register} className="preview-piece">
      <Fragment key={view.serial}>{view.element}</Fragment>
    </div>
  );
});

const PieceList = memo(function PieceList({ document, boxes }: { document: PreviewDocument; boxes: Map<number, HTMLElement> }) {
  const structure = useSyncExternalStore(document.subscribeStructure, document.structure);
  let blocksBefore = false;
  return (
    <>
      {structure.slots.map(({ id, empty }) => {
        // The line break the renderer puts between two blocks; a piece of definitions alone shows nothing.
        const apart = blocksBefore && !empty;
        blocksBefore ||= !empty;
        return (
          <Fragment key={id}>
            {apart && "\n"}
            <PieceBox document={document} id={id} boxes={boxes} />
          </Fragment>
        );
      })}
      {structure.footnotes !== null && (
        <div className="preview-piece">
          <Fragment key={structure.footnotesSerial}>{structure.footnotes}</Fragment>
        </div>
      )}
    </>
  );
});

function MarkdownPreviewView({ markdown, notePath, onOpenWiki, onToggleTask, onScroll, ref }: MarkdownPreviewProps) {
  const articleRef = useRef<HTMLElement>(null);
  const callbacks = useRef({ onOpenWiki, onToggleTask, onScroll });
  callbacks.current = { onOpenWiki, onToggleTask, onScroll };
  const [boxes] = useState(() => new Map<number, HTMLElement>());
  const [{ document, loop }] = useState(() => {
    const host: PreviewHost = {
      inView: (ids) => boxesInView(articleRef.current, boxes, ids),
      toggleTask: (offset, checked, shownBody) => callbacks.current.onToggleTask(offset, checked, shownBody),
    };
    let document: PreviewDocument | null = null;
    const loop = slices((until, busy, painted) => document!.work(until, busy, painted));
    document = new PreviewDocument(host, () => loop.wake());
    return { document, loop };
  });
  useLayoutEffect(() => document.show(notePath, markdown), [document, notePath, markdown]);
  useEffect(() => () => loop.stop(), [loop]);

  // A note's images stay cached while it is shown; another note starts afresh.
  const cache = useMemo(() => new VaultImageCache(), [notePath]);
  const scope = useMemo<PreviewScope>(
    () => ({
      notePath,
      openWiki: (target) => callbacks.current.onOpenWiki(target),
      toggleTask: (item, checked) => document.toggleTask(item, checked),
    }),
    [document, notePath],
  );

  useImperativeHandle(
    ref,
    () => ({
      scrollToRatio(ratio: number) {
        const article = articleRef.current;
        if (!article) return 0;
        const range = scrollRange(article);
        article.scrollTop = clamp01(ratio) * range;
        return range > 0 ? article.scrollTop / range : 0;
      },
    }),
    [],
  );

  const reportScroll = (event: UIEvent<HTMLElement>) => {
    const range = scrollRange(event.currentTarget);
    callbacks.current.onScroll?.(range > 0 ? event.currentTarget.scrollTop / range : 0);
  };

  return (
    <article ref={articleRef} className="markdown-preview" onScroll={reportScroll}>
      <PreviewContext.Provider value={scope}>
        <ImageCacheContext.Provider value={cache}>
          <PieceList document={document} boxes={boxes} />
        </ImageCacheContext.Provider>
      </PreviewContext.Provider>
    </article>
  );
}

export const MarkdownPreview = memo(MarkdownPreviewView);
