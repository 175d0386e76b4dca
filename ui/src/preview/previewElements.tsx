// The elements of the rendered body that are our own: links, images and
// task checkboxes, and the renderer's tree made into elements with them.
// Each piece of the body renders with its own scope, which names the task
// item that encloses a checkbox.

import type { Root as HastRoot } from "hast";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { createContext, useContext, type ComponentProps, type ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import type { Components, ExtraProps } from "react-markdown";
import { openUrl } from "../api/bridge";
import { openerAddress, vaultTarget, WIKILINK_SCHEME } from "./links";
import type { TaskItem } from "./previewScreen";
import { VaultImage } from "./VaultImage";

export interface PreviewScope {
  notePath: string;
  openWiki: (target: string) => void;
  toggleTask: (item: TaskItem, checked: boolean) => void;
}

export interface PieceScope {
  /** The task item whose list item starts at `offset` of the text the renderer was given. */
  taskItem(offset: number): TaskItem | null;
}

export const PreviewContext = createContext<PreviewScope | null>(null);
export const PieceContext = createContext<PieceScope | null>(null);
const TaskItemContext = createContext<TaskItem | null>(null);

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
  const item = piece && start !== undefined && rest.className?.split(" ").includes("task-list-item") ? piece.taskItem(start) : null;
  if (!item) return <li {...rest}>{children}</li>;
  return (
    <li {...rest}>
      <TaskItemContext.Provider value={item}>{children}</TaskItemContext.Provider>
    </li>
  );
}

function PreviewInput({ node: _node, ...props }: ComponentProps<"input"> & ExtraProps) {
  const scope = useContext(PreviewContext);
  const item = useContext(TaskItemContext);
  if (!scope || !item || props.type !== "checkbox") return <input {...props} />;
  return <input type="checkbox" checked={props.checked === true} onChange={(event) => scope.toggleTask(item, event.currentTarget.checked)} />;
}

export const previewComponents: Components = { a: PreviewLink, img: PreviewImage, li: PreviewListItem, input: PreviewInput };

/** The renderer's tree as elements, made as react-markdown makes them. */
export function elementsOf(tree: HastRoot): ReactNode {
  return toJsxRuntime(tree, { Fragment, components: previewComponents, ignoreInvalidStyle: true, jsx, jsxs, passKeys: true, passNode: true });
}
