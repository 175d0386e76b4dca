// A piece the renderer fails on, whether in making its tree or in laying it
// down, shows its text as it is in its place; the rest of the preview
// renders, and the fault is logged once however often the piece renders.
import { render, waitFor } from "@testing-library/react";
import type { Root as HastRoot } from "hast";
import { installBridge } from "../test/mockBridge";
import { MarkdownPreview } from "./MarkdownPreview";

vi.mock("./pieceParse", async (importOriginal) => {
  const real = await importOriginal<typeof import("./pieceParse")>();
  const parsePiece: typeof real.parsePiece = (input, sourceOffset) => {
    if (input.text.includes("PARSE-FAULT")) throw new RangeError("Maximum call stack size exceeded");
    return real.parsePiece(input, sourceOffset);
  };
  return { ...real, parsePiece };
});

vi.mock("./previewElements", async (importOriginal) => {
  const real = await importOriginal<typeof import("./previewElements")>();
  const elementsOf: typeof real.elementsOf = (tree: HastRoot) => {
    if (tree.children.some((node) => node.type === "element" && node.tagName === "blockquote")) throw new TypeError("no block quotes here");
    return real.elementsOf(tree);
  };
  return { ...real, elementsOf };
});

beforeEach(() => {
  installBridge({});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const filler = Array.from({ length: 40 }, (_, index) => `Paragraph ${index + 1} around it.`).join("\n\n");

test.each([
  ["making its tree", "PARSE-FAULT in this line", "Maximum call stack size exceeded"],
  ["laying it down", "> a quote", "no block quotes here"],
])("a piece the renderer fails on in %s shows its text, the rest renders, and the fault is logged once", async (_, line, fault) => {
  const body = `# Top\n\n${filler}\n\n${line}\n\n${filler}\n\nthe end\n`;
  const props = { notePath: "a.md", onOpenWiki: vi.fn(), onToggleTask: vi.fn() };
  const view = render(<MarkdownPreview markdown={body} {...props} />);
  const article = () => view.container.querySelector("article.markdown-preview") as HTMLElement;
  await waitFor(() => expect(article().dataset.settled).toBe("true"));
  const sources = () => [...article().querySelectorAll(".preview-source")].map((pre) => pre.textContent);
  expect(sources()).toHaveLength(1);
  expect(sources()[0]).toContain(`\n${line}\n`);
  expect(article().querySelector("h1")).toHaveTextContent("Top");
  expect([...article().querySelectorAll("p")].at(-1)).toHaveTextContent("the end");

  // Typing elsewhere renders the piece again; the fault says nothing new.
  view.rerender(<MarkdownPreview markdown={body.replace("the end", "the very end")} {...props} />);
  await waitFor(() => expect([...article().querySelectorAll("p")].at(-1)).toHaveTextContent("the very end"));
  view.rerender(<MarkdownPreview markdown={body.replace(line, `${line}!`)} {...props} />);
  await waitFor(() => expect(sources()[0]).toContain(`${line}!`));
  const logged = vi.mocked(console.error).mock.calls.filter((call) => String(call[0]).includes(fault));
  expect(logged).toHaveLength(1);
});
