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
//
// A rendered box is laid out and painted on its own, and skipped while it is
// far from view (content-visibility), so a change in one piece costs the
// page's layout and paint nothing for the others. Its blocks' outer margins
// then stay inside it instead of collapsing with the next box's, so each box
// is moved up by what collapsing would have saved: measured once per render,
// the spacing is the whole body's.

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

/** The room a box's blocks keep inside it above their first and below their last border, in pixels. */
interface Edges {
  top: number;
  bottom: number;
}

/** The margin two edges make when they collapse, less what they make apart. */
function collapseSaving(above: number, below: number): number {
  const collapsed = Math.max(above, below, 0) + Math.min(above, below, 0);
  return above + below - collapsed;
}

/** A rendered box that renders nothing (a piece of definitions): margins collapse through it as through nothing. */
function rendersNothing(element: Element): boolean {
  return !element.firstElementChild && !element.classList.contains("preview-pending");
}

/** How far around the view a box counts as near it, for its edges to be measured. */
const NEAR_MARGIN = "100% 0px";

/**
 * The edges of the boxes, and the margins that make up for them. A box is
 * measured when it renders near the view, or when it comes near it: measured
 * far from view, it would be laid out only to be measured.
 */
class BoxEdges {
  private readonly edges = new WeakMap<Element, Edges>();
  /** Boxes near the view, as the observer last told. */
  private readonly near = new WeakSet<Element>();
  private observer: IntersectionObserver | null = null;

  /** Watches the boxes of `article`, those there already among them (null: stops). Without an observer at hand, every box is near. */
  watch(article: HTMLElement | null, boxes: Iterable<HTMLElement>): void {
    this.observer?.disconnect();
    this.observer = null;
    if (!article || typeof IntersectionObserver === "undefined") return;
    this.observer = new IntersectionObserver((entries) => this.seen(entries), { root: article, rootMargin: NEAR_MARGIN });
    for (const box of boxes) this.observer.observe(box);
  }

  observe(box: HTMLElement): void {
    this.observer?.observe(box);
  }

  unobserve(box: HTMLElement): void {
    this.observer?.unobserve(box);
  }

  private seen(entries: IntersectionObserverEntry[]): void {
    for (const { target, isIntersecting } of entries) {
      if (!isIntersecting) {
        this.near.delete(target);
        continue;
      }
      this.near.add(target);
      if (!this.edges.has(target) && target.firstElementChild) this.settle(target as HTMLElement);
    }
  }

  private isNear(box: Element): boolean {
    return this.observer === null || this.near.has(box);
  }

  /** Measures a box laid out with its content, then lets the page skip it while it is far from view, at the height it has now. */
  private measure(box: HTMLElement): void {
    const first = box.firstElementChild;
    const last = box.lastElementChild;
    box.style.contentVisibility = "visible";
    const outer = box.getBoundingClientRect();
    this.edges.set(box, { top: first!.getBoundingClientRect().top - outer.top, bottom: outer.bottom - last!.getBoundingClientRect().bottom });
    box.style.contentVisibility = "auto";
    box.style.containIntrinsicSize = `auto ${outer.height}px`;
  }

  /** Measures a box and moves it and the box after it as their edges say. */
  private settle(box: HTMLElement): void {
    this.measure(box);
    this.place(box);
    this.place(showing(box, "next"));
  }

  /** Moves a box up by the margin its top edge and the edge of the box before it would have shared. */
  place(box: Element | null): void {
    if (!(box instanceof HTMLElement) || !box.classList.contains("preview-piece")) return;
    const mine = this.edges.get(box);
    const before = showing(box, "previous");
    const theirs = before && this.edges.get(before);
    // Not measured yet: it keeps its margin until it is.
    if (!mine || (before && !theirs)) return;
    const saving = theirs ? collapseSaving(theirs.bottom, mine.top) : 0;
    const margin = saving !== 0 ? `${-saving}px` : "";
    if (box.style.marginTop !== margin) box.style.marginTop = margin;
  }

  /** A box rendered anew, with `pending` characters' room kept if it is skipped before it was ever measured. */
  rendered(box: HTMLElement, pending: number): void {
    if (!box.firstElementChild) {
      this.edges.delete(box);
      box.style.contentVisibility = "";
      box.style.containIntrinsicSize = "";
      box.style.marginTop = "";
      this.place(showing(box, "next"));
      return;
    }
    if (this.isNear(box)) return this.settle(box);
    // Far from view: measured once it comes near.
    const measured = this.edges.has(box);
    this.edges.delete(box);
    box.style.contentVisibility = "auto";
    if (!measured) box.style.containIntrinsicSize = `auto calc(${pending} * var(--pending-height-per-char))`;
  }
}

/** The box before or after `box` that shows something, across the groups of boxes. */
function showing(box: Element, direction: "previous" | "next"): Element | null {
  const step = (element: Element) => (direction === "previous" ? element.previousElementSibling : element.nextElementSibling);
  for (let element = step(box); element; element = step(element)) if (!rendersNothing(element)) return element;
  return null;
}

interface BoxProps {
  document: PreviewDocument;
  id: number;
  boxes: Map<number, HTMLElement>;
  edges: BoxEdges;
}

/** One piece's box: its rendered elements, or the room they will take. */
const PieceBox = memo(function PieceBox({ document, id, boxes, edges }: BoxProps) {
  const subscribe = useCallback((listener: () => void) => document.subscribeSlot(id, listener), [document, id]);
  const view = useSyncExternalStore(subscribe, () => document.slotView(id));
  const element = useRef<HTMLDivElement | null>(null);
  const register = useCallback(
    (box: HTMLDivElement | null) => {
      if (element.current) edges.unobserve(element.current);
      element.current = box;
      if (box) {
        boxes.set(id, box);
        edges.observe(box);
      } else {
        boxes.delete(id);
      }
    },
    [boxes, edges, id],
  );
  useLayoutEffect(() => {
    if (element.current && view.element !== null) edges.rendered(element.current, view.pending);
  }, [edges, view.serial]);
  if (view.element === null) {
    return <div ref={register} className="preview-piece preview-pending" style={{ height: `calc(${view.pending} * var(--pending-height-per-char))` }} />;
  }
  return (
    <div ref={register} className="preview-piece">
      <Fragment key={view.serial}>{view.element}</Fragment>
    </div>
  );
});

const PieceList = memo(function PieceList({ document, boxes, edges }: { document: PreviewDocument; boxes: Map<number, HTMLElement>; edges: BoxEdges }) {
  const structure = useSyncExternalStore(document.subscribeStructure, document.structure);
  const footnotes = useRef<HTMLDivElement>(null);
  // Boxes that came or went have other neighbours.
  useLayoutEffect(() => {
    for (const box of boxes.values()) edges.place(box);
    edges.place(footnotes.current);
  }, [boxes, edges, structure]);
  useLayoutEffect(() => {
    const box = footnotes.current;
    if (!box) return;
    edges.observe(box);
    edges.rendered(box, 0);
    return () => edges.unobserve(box);
  }, [edges, structure.footnotesSerial]);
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
            <PieceBox document={document} id={id} boxes={boxes} edges={edges} />
          </Fragment>
        );
      })}
      {structure.footnotes !== null && (
        <div ref={footnotes} className="preview-piece">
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
  const [edges] = useState(() => new BoxEdges());
  useLayoutEffect(() => {
    edges.watch(articleRef.current, [...boxes.values(), ...(articleRef.current?.querySelectorAll<HTMLElement>(":scope > .preview-piece") ?? [])]);
    return () => edges.watch(null, []);
  }, [boxes, edges]);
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
          <PieceList document={document} boxes={boxes} edges={edges} />
        </ImageCacheContext.Provider>
      </PreviewContext.Provider>
    </article>
  );
}

export const MarkdownPreview = memo(MarkdownPreviewView);
