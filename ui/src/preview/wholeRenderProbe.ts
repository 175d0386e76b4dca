// A development probe for the window benchmarks: one whole render of a body,
// as the preview would make it in one go, timed in the page itself, so a
// preview's fill-in can be set beside what one render of the same body costs
// on the same machine at the same moment.

import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import Markdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { allowPreviewUrl } from "./links";
import { rewriteVaultLinks } from "./prepass";
import { previewComponents } from "./previewElements";

export interface PreviewProbe {
  /** Renders `body` once, whole, into a hidden container laid out like the preview; resolves to the milliseconds it took. */
  wholeRender(body: string): Promise<number>;
}

declare global {
  interface Window {
    larkpenPreviewProbe?: PreviewProbe;
  }
}

/** A container out of sight that is laid out as the preview's article is: its width and the preview's styles. */
function hiddenContainer(page: Document): HTMLElement {
  const container = page.createElement("div");
  // The preview's own class, for its styles; the benchmarks find the preview as the article.
  container.className = "markdown-preview";
  const preview = page.querySelector("article.markdown-preview");
  const width = preview instanceof HTMLElement && preview.clientWidth > 0 ? preview.clientWidth : 800;
  container.setAttribute("aria-hidden", "true");
  Object.assign(container.style, {
    position: "absolute",
    left: "-100000px",
    top: "0",
    width: `${width}px`,
    visibility: "hidden",
    pointerEvents: "none",
  });
  page.body.append(container);
  return container;
}

/** One whole render: the pre-pass, the renderer with the preview's plugins, address filter and elements, and the layout. */
export async function wholeRender(body: string, page: Document = document): Promise<number> {
  const container = hiddenContainer(page);
  const root = createRoot(container);
  try {
    const start = performance.now();
    flushSync(() => {
      root.render(
        createElement(Markdown, { remarkPlugins: [remarkGfm], urlTransform: allowPreviewUrl, components: previewComponents }, rewriteVaultLinks(body)),
      );
    });
    // Reading a laid-out size makes the page lay the rendered body out now.
    void container.getBoundingClientRect().height;
    return performance.now() - start;
  } finally {
    root.unmount();
    container.remove();
  }
}

/** Installs `window.larkpenPreviewProbe`. */
export function installWholeRenderProbe(target: Window = window): void {
  target.larkpenPreviewProbe = { wholeRender: (body) => wholeRender(body, target.document) };
}
