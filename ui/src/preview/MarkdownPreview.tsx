// The rendered note body beside or instead of the editor. GitHub-flavoured
// Markdown without raw HTML; links, images and task checkboxes are our own
// elements. The article is the scrolling element and reports its scroll
// ratio for the split view.

import {
  createContext,
  memo,
  useContext,
  useImperativeHandle,
  useMemo,
  useRef,
  type ComponentProps,
  type Ref,
  type UIEvent,
} from "react";
import Markdown, { type Components, type ExtraProps } from "react-markdown";
import remarkGfm from "remark-gfm";
import { openUrl } from "../api/bridge";
import { VaultImageCache } from "./imageCache";
import { allowPreviewUrl, openerAddress, vaultTarget, WIKILINK_SCHEME } from "./links";
import { rewriteBody, type Rewritten } from "./prepass";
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
   * task's list item (its bullet or number) and the new checked state.
   */
  onToggleTask: (itemOffset: number, checked: boolean) => void;
  /** Called on every scroll with the scroll ratio, 0 to 1. */
  onScroll?: (ratio: number) => void;
  ref?: Ref<MarkdownPreviewHandle>;
}

interface PreviewScope {
  notePath: string;
  rewritten: Rewritten;
  openWiki: (target: string) => void;
  toggleTask: (itemOffset: number, checked: boolean) => void;
}

const PreviewContext = createContext<PreviewScope | null>(null);
/** The body offset of the task item that encloses a checkbox. */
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
  const scope = useContext(PreviewContext);
  const start = node?.position?.start.offset;
  if (!scope || start === undefined || !rest.className?.split(" ").includes("task-list-item")) {
    return <li {...rest}>{children}</li>;
  }
  return (
    <li {...rest}>
      <TaskItemContext.Provider value={scope.rewritten.sourceOffset(start)}>{children}</TaskItemContext.Provider>
    </li>
  );
}

function PreviewInput({ node: _node, ...props }: ComponentProps<"input"> & ExtraProps) {
  const scope = useContext(PreviewContext);
  const itemOffset = useContext(TaskItemContext);
  if (!scope || itemOffset === null || props.type !== "checkbox") return <input {...props} />;
  return (
    <input
      type="checkbox"
      checked={props.checked === true}
      onChange={(event) => scope.toggleTask(itemOffset, event.currentTarget.checked)}
    />
  );
}

const components: Components = { a: PreviewLink, img: PreviewImage, li: PreviewListItem, input: PreviewInput };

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

  // Parsing is the cost of a render: the pre-pass and the rendered tree follow the text only.
  const rewritten = useMemo(() => rewriteBody(markdown), [markdown]);
  const rendered = useMemo(
    () => (
      <Markdown remarkPlugins={remarkPlugins} urlTransform={allowPreviewUrl} components={components}>
        {rewritten.text}
      </Markdown>
    ),
    [rewritten],
  );
  // A note's images stay cached while it is shown; another note starts afresh.
  const cache = useMemo(() => new VaultImageCache(), [notePath]);
  const scope = useMemo<PreviewScope>(
    () => ({
      notePath,
      rewritten,
      openWiki: (target) => callbacks.current.onOpenWiki(target),
      toggleTask: (itemOffset, checked) => callbacks.current.onToggleTask(itemOffset, checked),
    }),
    [notePath, rewritten],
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
        <ImageCacheContext.Provider value={cache}>{rendered}</ImageCacheContext.Provider>
      </PreviewContext.Provider>
    </article>
  );
}

export const MarkdownPreview = memo(MarkdownPreviewView);
