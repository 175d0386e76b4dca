// The rendered note body beside or instead of the editor. GitHub-flavoured
// Markdown without raw HTML; links, images and task checkboxes are our own
// elements. The article is the scrolling element and reports its scroll
// ratio for the split view.
//
// The body is rendered by a model in a worker (./previewScreen), in pieces,
// so neither a keystroke nor the click that opens a long note waits for the
// preview. Each piece's elements sit in a box of their own, and between two
// boxes stands the line break that the renderer puts between two blocks, so
// with the boxes taken away the markup is the whole body's. A piece not
// rendered yet keeps the room of about its height. A piece whose render
// fails shows its text as it is, in its place.

import { Fragment, memo, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type Ref, type UIEvent } from "react";
import { flushSync } from "react-dom";
import { FaultBoundary } from "../components/FaultBoundary";
import { VaultImageCache } from "./imageCache";
import { FootnotesSection } from "./FootnotesSection";
import { PreviewContext, Rendered, SourceText, type PieceScope, type PreviewScope } from "./previewElements";
import { boxesApart, PreviewScreen, type ScreenHost, type ShownFootnotes } from "./previewScreen";
import { messageTask, timerTask } from "./nextTask";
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
  screen: PreviewScreen;
  id: number;
  boxes: Map<number, HTMLElement>;
}

/** One piece's box: its rendered elements, or the room they will take. Each render is laid down afresh, as a whole render lays it. */
const PieceBox = memo(function PieceBox({ screen, id, boxes }: BoxProps) {
  const subscribe = useCallback((listener: () => void) => screen.subscribeBox(id, listener), [screen, id]);
  const { render, pending } = useSyncExternalStore(subscribe, () => screen.box(id));
  const register = useCallback(
    (element: HTMLDivElement | null) => {
      if (element) boxes.set(id, element);
      else boxes.delete(id);
    },
    [boxes, id],
  );
  const scope = useMemo<PieceScope>(() => ({ taskItem: (offset) => render && { pieceId: id, text: render.text, offset } }), [id, render]);
  if (!render) return <div ref={register} className="preview-piece preview-pending" style={{ height: `calc(${pending} * var(--pending-height-per-char))` }} />;
  return (
    <div ref={register} className="preview-piece">
      <FaultBoundary key={render.key} where="preview" fallback={() => <SourceText text={render.text} />}>
        <Rendered tree={render.tree} text={render.text} scope={scope} />
      </FaultBoundary>
    </div>
  );
});

/** The footnotes section's box; its task items are found through the pieces that define the footnotes. */
const FootnotesBox = memo(function FootnotesBox({ screen, footnotes }: { screen: PreviewScreen; footnotes: ShownFootnotes }) {
  const scope = useMemo<PieceScope>(() => ({ taskItem: (offset) => screen.footnoteItem(offset) }), [screen]);
  return (
    <div className="preview-piece">
      <FootnotesSection footnotes={footnotes} scope={scope} />
    </div>
  );
});

const PieceList = memo(function PieceList({ screen, boxes }: { screen: PreviewScreen; boxes: Map<number, HTMLElement> }) {
  const structure = useSyncExternalStore(screen.subscribeStructure, screen.structure);
  return (
    <>
      {boxesApart(structure.boxes).map(({ id, apart }) => (
        <Fragment key={id}>
          {apart && "\n"}
          <PieceBox screen={screen} id={id} boxes={boxes} />
        </Fragment>
      ))}
      {structure.footnotes && <FootnotesBox screen={screen} footnotes={structure.footnotes} />}
    </>
  );
});

function MarkdownPreviewView({ markdown, notePath, onOpenWiki, onToggleTask, onScroll, ref }: MarkdownPreviewProps) {
  const articleRef = useRef<HTMLElement>(null);
  const callbacks = useRef({ onOpenWiki, onToggleTask, onScroll });
  callbacks.current = { onOpenWiki, onToggleTask, onScroll };
  const [boxes] = useState(() => new Map<number, HTMLElement>());
  const [{ screen, loop }] = useState(() => {
    const host: ScreenHost = {
      inView: (ids) => boxesInView(articleRef.current, boxes, ids),
      toggleTask: (offset, checked, shownBody) => callbacks.current.onToggleTask(offset, checked, shownBody),
      commit: (notify) => flushSync(notify),
      settled: (settled) => {
        if (settled) articleRef.current?.setAttribute("data-settled", "true");
        else articleRef.current?.removeAttribute("data-settled");
      },
    };
    let screen: PreviewScreen | null = null;
    // In the web view, slices follow one another without the few milliseconds a chain of timers is held back a link;
    // where no worker can be made (the tests' page) they stay on timers, which a test's clock drives.
    const loop = slices((until, busy, painted) => screen!.work(until, busy, painted), typeof Worker === "undefined" ? timerTask : messageTask());
    screen = new PreviewScreen(host, () => loop.wake());
    return { screen, loop };
  });
  useLayoutEffect(() => screen.show(notePath, markdown), [screen, notePath, markdown]);
  useEffect(
    () => () => {
      loop.stop();
      screen.stop();
    },
    [loop, screen],
  );

  // A note's images stay cached while it is shown; another note starts afresh.
  const cache = useMemo(() => new VaultImageCache(), [notePath]);
  const scope = useMemo<PreviewScope>(
    () => ({
      notePath,
      openWiki: (target) => callbacks.current.onOpenWiki(target),
      toggleTask: (item, checked) => screen.toggleTask(item, checked),
    }),
    [screen, notePath],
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
          <PieceList screen={screen} boxes={boxes} />
        </ImageCacheContext.Provider>
      </PreviewContext.Provider>
    </article>
  );
}

export const MarkdownPreview = memo(MarkdownPreviewView);
