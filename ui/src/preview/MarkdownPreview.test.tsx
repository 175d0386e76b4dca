import { createRef } from "react";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installBridge, type MockBridge } from "../test/mockBridge";
import { MarkdownPreview, type MarkdownPreviewHandle, type MarkdownPreviewProps } from "./MarkdownPreview";
import { toggleTaskMarker } from "./tasks";

const PNG = "data:image/png;base64,iVBORw0KGgo=";
const vaultImages = new Set(["a.png", "b.png", "diagram.png|300", "maps/city.png"]);

let bridge: MockBridge;

beforeEach(() => {
  bridge = installBridge({
    read_vault_image: ({ reference }) => (vaultImages.has(String(reference)) ? PNG : null),
    "plugin:opener|open_url": () => null,
  });
});

function preview(markdown: string, props: Partial<MarkdownPreviewProps> = {}) {
  const all: MarkdownPreviewProps = { markdown, notePath: "Notes/a.md", onOpenWiki: vi.fn(), onToggleTask: vi.fn(), ...props };
  const view = render(<MarkdownPreview {...all} />);
  const article = view.container.querySelector("article.markdown-preview") as HTMLElement;
  return { ...view, article, props: all };
}

/** Clicks a link and tells whether its default action (navigation) survived. */
function clickNavigates(link: Element): boolean {
  return fireEvent.click(link);
}

describe("MarkdownPreview rendering", () => {
  test("GitHub-flavoured Markdown in one scrolling article, raw HTML as text", () => {
    const { article } = preview(
      "| a | b |\n| - | - |\n| 1 | 2 |\n\n~~gone~~ www.example.com\n\nnote[^1]\n\n[^1]: foot\n\n<b>bold</b>\n\n```\ncode\n```",
    );
    expect(article.tagName).toBe("ARTICLE");
    expect(article.querySelectorAll("td")).toHaveLength(2);
    expect(article.querySelector("del")).toHaveTextContent("gone");
    expect(article.querySelector('a[href="http://www.example.com"]')).not.toBeNull();
    expect(article.querySelector("section[data-footnotes]")).toHaveTextContent("foot");
    expect(article.querySelector("b")).toBeNull();
    expect(article).toHaveTextContent("<b>bold</b>");
    expect(article.querySelector("pre code")).toHaveTextContent("code");
  });

  test("a wiki link opens its decoded target and never navigates", () => {
    const onOpenWiki = vi.fn();
    preview("[[Plans|next steps]] [[Projects/Plans#Goals]] [broken](wikilink:%zz)", { onOpenWiki });
    const [label, plain, broken] = screen.getAllByRole("link");
    expect(label).toHaveClass("wiki-link");
    expect(label).toHaveTextContent("next steps");
    expect(label).toHaveAttribute("href", "#");
    expect(clickNavigates(label!)).toBe(false);
    expect(clickNavigates(plain!)).toBe(false);
    expect(clickNavigates(broken!)).toBe(false);
    expect(onOpenWiki.mock.calls).toEqual([["Plans"], ["Projects/Plans#Goals"]]);
  });

  test.each([
    ['[site](https://example.com/a "Tip")', "https://example.com/a"],
    ["[shout](HTTPS://EXAMPLE.COM)", "https://example.com/"],
    ["[mail](mailto:someone@example.com)", "mailto:someone@example.com"],
    ["<https://example.com/auto>", "https://example.com/auto"],
    ["[report](./report.pdf)", null],
    ["[script](javascript:alert(1))", null],
    ["[top](#top)", null],
  ])("%s: the click never navigates; the opener gets %j", (markdown, opened) => {
    const { article } = preview(markdown);
    const link = article.querySelector("a")!;
    expect(link).toHaveAttribute("target", "_blank");
    expect(link).toHaveAttribute("rel", "noreferrer");
    expect(clickNavigates(link)).toBe(false);
    expect(bridge.calls("plugin:opener|open_url")).toEqual(opened === null ? [] : [{ url: opened }]);
  });

  test("a link title is the tooltip; a footnote reference does nothing", () => {
    const { article } = preview('[site](https://example.com "Tip") note[^1]\n\n[^1]: foot');
    expect(article.querySelector('a[href="https://example.com"]')).toHaveAttribute("title", "Tip");
    expect(clickNavigates(article.querySelector("a[data-footnote-ref]")!)).toBe(false);
    expect(bridge.calls("plugin:opener|open_url")).toEqual([]);
  });

  test("images: vault embeds and relative paths load through the back end, web images as they are", async () => {
    const { article } = preview(
      '![[diagram.png|300]] ![[Meeting notes]] ![City](maps/city.png "The city") ![w](https://example.com/w.png) ![u](HTTPS://example.com/u.png) ![d](data:image/png;base64,AAAA)',
    );
    await act(async () => {});
    expect(bridge.calls("read_vault_image").map((call) => call.reference)).toEqual([
      "diagram.png|300",
      "Meeting notes",
      "maps/city.png",
      "HTTPS://example.com/u.png",
    ]);
    const images = [...article.querySelectorAll("img")].map((img) => [img.getAttribute("src"), img.getAttribute("alt"), img.getAttribute("title")]);
    expect(images).toEqual([
      [PNG, "diagram.png|300", null],
      [PNG, "City", null],
      ["https://example.com/w.png", "w", null],
    ]);
    expect([...article.querySelectorAll(".missing-image")].map((span) => span.textContent)).toEqual([
      "图片不可用：Meeting notes",
      "图片不可用：u",
      "图片不可用：d",
    ]);
  });

  test("typing elsewhere, even a new paragraph before them, does not reload images already shown", async () => {
    const body = "![[a.png]]\n\ntext\n\n![[b.png]]";
    const { rerender, props, article } = preview(body);
    await act(async () => {});
    expect(bridge.calls("read_vault_image")).toHaveLength(2);
    for (const next of [`${body} more`, `new\n\n${body} more`, `# Title\n\nnew\n\n${body} more`]) {
      rerender(<MarkdownPreview {...props} markdown={next} />);
      await act(async () => {});
    }
    expect(bridge.calls("read_vault_image")).toHaveLength(2);
    expect(article.querySelectorAll(`img[src="${PNG}"]`)).toHaveLength(2);

    rerender(<MarkdownPreview {...props} notePath="Other/b.md" />);
    await act(async () => {});
    expect(bridge.calls("read_vault_image").slice(2).map((call) => call.notePath)).toEqual(["Other/b.md", "Other/b.md"]);
  });
});

describe("MarkdownPreview task checkboxes", () => {
  // Each checkbox names its own list item, whatever the numbering of markers in the text would say.
  test.each([
    ["- [ ] a\n* [x] b\n+ [ ] c", 1, "- [ ] a\n* [ ] b\n+ [ ] c"],
    ["1. [ ] one\n2. [ ] two\n- [ ] three", 2, "1. [ ] one\n2. [ ] two\n- [x] three"],
    ["1. [ ] one\n- [ ] two", 0, "1. [x] one\n- [ ] two"],
    ["> - [ ] quoted\n\n- [ ] plain", 1, "> - [ ] quoted\n\n- [x] plain"],
    ["> - [ ] quoted\n\n- [ ] plain", 0, "> - [x] quoted\n\n- [ ] plain"],
    ["```\n- [ ] not a task\n```\n- [ ] real", 0, "```\n- [ ] not a task\n```\n- [x] real"],
    ["    - [ ] indented code\n\n- [ ] real", 0, "    - [ ] indented code\n\n- [x] real"],
    ["- [ ]\n- [ ] b", 0, "- [ ]\n- [x] b"],
    ["- [ ] parent\n  - [x] child", 1, "- [ ] parent\n  - [ ] child"],
    ["- [X] a\n- [ ] b", 1, "- [X] a\n- [x] b"],
    ["- [ ] a\n\n- [X] b", 1, "- [ ] a\n\n- [ ] b"],
    ["-\n  [ ] later", 0, "-\n  [x] later"],
    ["![[a.png|300]] [[Plans|x]]\n- [ ] t", 0, "![[a.png|300]] [[Plans|x]]\n- [x] t"],
    ["[[a\nb|c]] ![x](p.png \"t\nu\")\n\n- [ ] t\n- [ ] u", 1, "[[a\nb|c]] ![x](p.png \"t\nu\")\n\n- [ ] t\n- [x] u"],
  ])("%j: box %d", (body, box, result) => {
    const onToggleTask = vi.fn();
    preview(body, { onToggleTask });
    const boxes = screen.getAllByRole("checkbox");
    for (const checkbox of boxes) expect(checkbox).toBeEnabled();
    fireEvent.click(boxes[box]!);
    expect(onToggleTask).toHaveBeenCalledOnce();
    const [offset, checked] = onToggleTask.mock.calls[0] as [number, boolean];
    expect(toggleTaskMarker(body, offset, checked)).toBe(result);
  });

  test("checked as the source says, and the box follows the text once the page has painted", async () => {
    const { rerender, props } = preview("- [x] a\n- [ ] b");
    const checked = () => screen.getAllByRole("checkbox").map((box) => (box as HTMLInputElement).checked);
    expect(checked()).toEqual([true, false]);
    rerender(<MarkdownPreview {...props} markdown={"- [ ] a\n- [x] b"} />);
    await waitFor(() => expect(checked()).toEqual([false, true]));
  });
});

describe("MarkdownPreview scrolling", () => {
  function sized(article: HTMLElement, scrollHeight: number, clientHeight: number) {
    Object.defineProperty(article, "scrollHeight", { configurable: true, value: scrollHeight });
    Object.defineProperty(article, "clientHeight", { configurable: true, value: clientHeight });
  }

  test("scrollToRatio clamps the ratio to the scrollable height and answers the ratio it reached", () => {
    const ref = createRef<MarkdownPreviewHandle>();
    const { article } = preview("text", { ref });
    sized(article, 1000, 200);
    for (const [ratio, top, reached] of [
      [0.5, 400, 0.5],
      [1.5, 800, 1],
      [-1, 0, 0],
    ] as const) {
      expect(ref.current!.scrollToRatio(ratio)).toBe(reached);
      expect(article.scrollTop).toBe(top);
    }
    sized(article, 200, 200);
    expect(ref.current!.scrollToRatio(0.5)).toBe(0);
    expect(article.scrollTop).toBe(0);
  });

  test("each scroll reports its ratio, 0 when nothing can scroll", () => {
    const onScroll = vi.fn();
    const { article } = preview("text", { onScroll });
    sized(article, 1000, 200);
    article.scrollTop = 200;
    fireEvent.scroll(article);
    sized(article, 100, 200);
    fireEvent.scroll(article);
    expect(onScroll.mock.calls).toEqual([[0.25], [0]]);
  });
});

describe("MarkdownPreview while keys keep coming", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const paragraphs = (count: number) => Array.from({ length: count }, (_, i) => `A calm paragraph of part ${i + 1}.`).join("\n\n");
  /** Keys every 100 ms for `ms`, each typing one more letter into the title; answers the body typed last. */
  const typeInto = (view: ReturnType<typeof preview>, rest: string, ms: number) => {
    let title = "# Long";
    for (let at = 0; at < ms; at += 100) {
      fireEvent.keyDown(document.body, { key: "a" });
      title += "a";
      view.rerender(<MarkdownPreview {...view.props} markdown={`${title}\n\n${rest}`} />);
      act(() => void vi.advanceTimersByTime(100));
    }
    return title;
  };
  const heading = (article: HTMLElement) => article.querySelector("h1")?.textContent;

  // [case, the body after the title, whether the preview follows each key]
  test.each([
    ["a long note shows what the keys typed once they pause", paragraphs(1200), false],
    ["a short note follows each key", paragraphs(10), true],
  ])("%s", (_, rest, follows) => {
    const view = preview(`# Long\n\n${rest}`);
    act(() => void vi.advanceTimersByTime(1000));
    expect(heading(view.article)).toBe("Long");
    const typed = typeInto(view, rest, 1500);
    act(() => void vi.advanceTimersByTime(50));
    expect(heading(view.article)).toBe(follows ? typed.slice(2) : "Long");
    act(() => void vi.advanceTimersByTime(1000));
    expect(heading(view.article)).toBe(typed.slice(2));
  });
});
