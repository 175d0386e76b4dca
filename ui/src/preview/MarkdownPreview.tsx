// The rendered note body beside or instead of the editor. GitHub-flavoured
// Markdown without raw HTML; links, images and task checkboxes are our own
// elements. The article is the scrolling element and reports its scroll
// ratio for the split view.
//
// The body renders in pieces that render alone as they do in the whole body
// (./blocks): a piece whose text did not change keeps its rendered elements,
// so an edit in a long note parses and renders only the pieces it touched.
// Each piece's elements sit in a box of their own, and between two boxes
// stands the line break that the renderer puts between two blocks, so with
// the boxes taken away the markup is the whole body's. Pieces not rendered
// yet are rendered in batches of what the renderer takes in a short while
// (./renderPace), each after the page has painted the one before, so a long
// note's first render or a large replacement never holds the page for long;
// until then the pieces not yet rendered are left out, and a box after the
// rendered ones keeps their room (./usePendingSpace).

import {
  Fragment,
  createContext,
  memo,
  useContext,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ComponentProps,
  type Ref,
  type UIEvent,
} from "react";
import Markdown, { type Components, type ExtraProps } from "react-markdown";
import remarkGfm from "remark-gfm";
import { openUrl } from "../api/bridge";
import { whenUserPauses } from "./afterPaint";
import { splitBody, type SplitBody } from "./blocks";
import { VaultImageCache } from "./imageCache";
import { allowPreviewUrl, openerAddress, vaultTarget, WIKILINK_SCHEME } from "./links";
import { rewriteBody, type Rewritten } from "./prepass";
import { RenderPace } from "./renderPace";
import { usePendingSpace } from "./usePendingSpace";
import { ImageCacheContext, VaultImage } from "./VaultImage";
import "./preview.css";

export interface MarkdownPreviewHandle {
  /** Scrolls to clamp(ratio, 0, 1) of the scrollable height. */
  scrollToRatio(ratio: number): void;
}

export interface MarkdownPreviewProps {
  /** The note's body. */
  markdown: string;
  /** The note's vault-relative path, against which images resolve. */
  notePath: string;
  /** A double-bracket link was clicked; called with its target. */
  onOpenWiki: (target: string) => void;
  /**
   * A task checkbox changed; called with the offset in `markdown` of the
   * task's list item (its bullet or number), the new checked state and the
   * `markdown` that the offset counts in (the body the user saw).
   */
  onToggleTask: (itemOffset: number, checked: boolean, shownBody: string) => void;
  /** Called on every scroll with the scroll ratio, 0 to 1. */
  onScroll?: (ratio: number) => void;
  ref?: Ref<MarkdownPreviewHandle>;
}

/** One piece of the body; a piece whose text stays the same keeps its record across renders. */
interface PieceRecord {
  id: number;
  text: string;
}

interface PreviewScope {
  notePath: string;
  openWiki: (target: string) => void;
  /** A checkbox of the piece changed; `offset` counts in the piece's text. */
  toggleTask: (piece: PieceRecord, offset: number, checked: boolean) => void;
}

interface PieceScope {
  piece: PieceRecord;
  rewritten: Rewritten;
}

const PreviewContext = createContext<PreviewScope | null>(null);
const PieceContext = createContext<PieceScope | null>(null);
/** The offset in its piece of the task item that encloses a checkbox. */
const TaskItemContext = createContext<number | null>(null);

const remarkPlugins = [remarkGfm];

function PreviewLink({ node: _node, href = "", children, ...rest }: ComponentProps<"a"> & ExtraProps) {
  const scope = useContext(PreviewContext);
  const target = vaultTarget(href, WIKILINK_SCHEME);
  if (target !== undefined) {
    return (
      <a
        href="#"
        className="wiki-link"
        onClick={(event) => {
          event.preventDefault();
          if (target !== null) scope?.openWiki(target);
        }}
      >
        {children}
      </a>
    );
  }
  return (
    <a
      {...rest}
      href={href || undefined}
      target="_blank"
      rel="noreferrer"
      onClick={(event) => {
        // Nothing navigates the page: web and mail addresses go to the system's handler, the rest do nothing.
        event.preventDefault();
        const address = openerAddress(href);
        if (address !== null) openUrl(address).catch(() => {});
      }}
    >
      {children}
    </a>
  );
}

function PreviewImage({ src, alt }: ComponentProps<"img"> & ExtraProps) {
  const scope = useContext(PreviewContext);
  return <VaultImage src={typeof src === "string" ? src : ""} alt={alt} notePath={scope?.notePath ?? ""} />;
}

function PreviewListItem({ node, children, ...rest }: ComponentProps<"li"> & ExtraProps) {
  const piece = useContext(PieceContext);
  const start = node?.position?.start.offset;
  if (!piece || start === undefined || !rest.className?.split(" ").includes("task-list-item")) {
    return <li {...rest}>{children}</li>;
  }
  return (
    <li {...rest}>
      <TaskItemContext.Provider value={piece.rewritten.sourceOffset(start)}>{children}</TaskItemContext.Provider>
    </li>
  );
}

function PreviewInput({ node: _node, ...props }: ComponentProps<"input"> & ExtraProps) {
  const scope = useContext(PreviewContext);
  const piece = useContext(PieceContext);
  const itemOffset = useContext(TaskItemContext);
  if (!scope || !piece || itemOffset === null || props.type !== "checkbox") return <input {...props} />;
  return (
    <input
      type="checkbox"
      checked={props.checked === true}
      onChange={(event) => scope.toggleTask(piece.piece, itemOffset, event.currentTarget.checked)}
    />
  );
}

const components: Components = { a: PreviewLink, img: PreviewImage, li: PreviewListItem, input: PreviewInput };

/**
 * One piece: the pre-pass and the render follow its text only. Its elements
 * sit in a plain box of their own, so an edit restyles and lays out the
 * elements of its piece and the article's few boxes, not every element of a
 * long note; the box has no margin, border or padding, so the margins of the
 * blocks on either side meet as they do in the whole body.
 */
const PreviewPiece = memo(function PreviewPiece({ piece }: { piece: PieceRecord }) {
  const scope = useMemo<PieceScope>(() => ({ piece, rewritten: rewriteBody(piece.text) }), [piece]);
  return (
    <div className="preview-piece">
      <PieceContext.Provider value={scope}>
        <Markdown remarkPlugins={remarkPlugins} urlTransform={allowPreviewUrl} components={components}>
          {scope.rewritten.text}
        </Markdown>
      </PieceContext.Provider>
    </div>
  );
});

interface ShownPieces {
  records: PieceRecord[];
  /** Each record's offset in the body. */
  starts: Map<number, number>;
  body: string;
}

let nextPieceId = 0;

/** The renderer's pace, shared by the previews of the page's life. */
const pace = new RenderPace();

interface Batch {
  shown: ShownPieces;
  /** Characters of the pieces that it renders for the first time. */
  newText: number;
  /** Characters of all the pieces that it shows. */
  shownText: number;
}

/** The pieces to render now: those rendered already, and new ones up to `budget` characters (at least one). */
function batchOf(pieces: ShownPieces, rendered: ReadonlySet<PieceRecord>, budget: number): Batch {
  let newText = 0;
  let shownText = 0;
  const records = pieces.records.filter((record) => {
    if (!rendered.has(record)) {
      if (newText >= budget) return false;
      newText += record.text.length;
    }
    shownText += record.text.length;
    return true;
  });
  return { shown: records.length === pieces.records.length ? pieces : { ...pieces, records }, newText, shownText };
}

/**
 * The body's pieces, taking over the records of the shown pieces whose text
 * is the same; `split` is the last split made, from which this one starts.
 */
function piecesOf(body: string, shown: ShownPieces | null, split: { current: SplitBody | undefined }): ShownPieces {
  const reusable = new Map<string, PieceRecord[]>();
  for (const record of shown?.records ?? []) {
    const same = reusable.get(record.text);
    if (same) same.push(record);
    else reusable.set(record.text, [record]);
  }
  const records: PieceRecord[] = [];
  const starts = new Map<number, number>();
  // Any earlier split serves as the start, shown or not: it is a true split of its own body.
  split.current = { body, pieces: splitBody(body, undefined, split.current) };
  for (const { start, text } of split.current.pieces) {
    const record = reusable.get(text)?.shift() ?? { id: nextPieceId++, text };
    records.push(record);
    starts.set(record.id, start);
  }
  return { records, starts, body };
}

function scrollRange(element: HTMLElement): number {
  return Math.max(0, element.scrollHeight - element.clientHeight);
}

function clamp01(ratio: number): number {
  return Math.min(Math.max(ratio, 0), 1);
}

function MarkdownPreviewView({ markdown, notePath, onOpenWiki, onToggleTask, onScroll, ref }: MarkdownPreviewProps) {
  const articleRef = useRef<HTMLElement>(null);
  const callbacks = useRef({ onOpenWiki, onToggleTask, onScroll });
  callbacks.current = { onOpenWiki, onToggleTask, onScroll };

  // The pieces on screen; a render that is dropped before it shows changes nothing here.
  const shownRef = useRef<ShownPieces | null>(null);
  const splitRef = useRef<SplitBody | undefined>(undefined);
  const pieces = useMemo(() => piecesOf(markdown, shownRef.current, splitRef), [markdown]);
  const [batches, setBatches] = useState(0);
  const batch = useMemo(() => batchOf(pieces, new Set(shownRef.current?.records), pace.budget(markdown.length)), [pieces, batches]);
  const shown = batch.shown;
  const filling = shown !== pieces;
  const spaceRef = useRef<HTMLDivElement>(null);
  usePendingSpace(spaceRef, batch.shownText, markdown.length, notePath);
  // The new pieces render after this component and are on the page by its layout effect.
  const renderedAt = performance.now();
  useLayoutEffect(() => {
    pace.measured(batch.newText, performance.now() - renderedAt);
    shownRef.current = batch.shown;
    if (!filling) return;
    return whenUserPauses(() => setBatches((count) => count + 1));
  }, [batch, filling]);
  // A note's images stay cached while it is shown; another note starts afresh.
  const cache = useMemo(() => new VaultImageCache(), [notePath]);
  const scope = useMemo<PreviewScope>(
    () => ({
      notePath,
      openWiki: (target) => callbacks.current.onOpenWiki(target),
      toggleTask: (piece, offset, checked) => {
        const shown = shownRef.current;
        const start = shown?.starts.get(piece.id);
        if (shown && start !== undefined) callbacks.current.onToggleTask(start + offset, checked, shown.body);
      },
    }),
    [notePath],
  );

  useImperativeHandle(
    ref,
    () => ({
      scrollToRatio(ratio: number) {
        const article = articleRef.current;
        if (article) article.scrollTop = clamp01(ratio) * scrollRange(article);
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
          {shown.records.map((piece, index) => (
            <Fragment key={piece.id}>
              {index > 0 && "\n"}
              <PreviewPiece piece={piece} />
            </Fragment>
          ))}
          {filling && <div ref={spaceRef} className="preview-pending" aria-hidden="true" />}
        </ImageCacheContext.Provider>
      </PreviewContext.Provider>
    </article>
  );
}

export const MarkdownPreview = memo(MarkdownPreviewView);
