// The preview renders a body in pieces and keeps the pieces an edit did not
// touch; after any edit its markup, with the pieces' boxes taken away, must
// be the markup of the whole body rendered in one go. The reference render
// takes the body as one piece; the edits are checked with the body cut
// wherever it can be cut, and typing also with the pieces of their usual
// size.
import { act, fireEvent, render } from "@testing-library/react";
import { installBridge } from "../test/mockBridge";
import { MarkdownPreview } from "./MarkdownPreview";

const split = vi.hoisted(() => ({ whole: false, everywhere: true }));
vi.mock("./blocks", async (importOriginal) => {
  const real = await importOriginal<typeof import("./blocks")>();
  const splitBody: typeof real.splitBody = (body, size, previous) => {
    if (split.whole) return [{ start: 0, text: body }];
    const pieces = real.splitBody(body, split.everywhere ? { min: 0, max: 0 } : size, previous);
    // A split that starts from the last one must cut where a fresh split cuts.
    expect(pieces).toEqual(real.splitBody(body, split.everywhere ? { min: 0, max: 0 } : size));
    return pieces;
  };
  return { ...real, splitBody };
});

beforeEach(() => {
  installBridge({ read_vault_image: () => null });
  split.everywhere = true;
  // Frames and the clock are the test's, so the batches after each paint run when it says.
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
});

afterEach(() => {
  vi.useRealTimers();
});

const noop = () => {};

const frame = () => act(() => vi.advanceTimersByTime(20));
const pending = (container: HTMLElement) => container.querySelector(".preview-pending");

/** The preview's markup with each piece's box replaced by what it holds. */
function flatMarkup(container: HTMLElement): string {
  const copy = container.cloneNode(true) as HTMLElement;
  for (const box of copy.querySelectorAll("article.markdown-preview > .preview-piece")) box.replaceWith(...box.childNodes);
  return copy.innerHTML;
}

/** The markup once every piece is rendered, as it is when typing stops. */
function settledMarkup(container: HTMLElement): string {
  for (let n = 0; n < 1000 && pending(container); n++) frame();
  return flatMarkup(container);
}

function markupOf(body: string): string {
  split.whole = true;
  try {
    const view = render(<MarkdownPreview markdown={body} notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
    const html = settledMarkup(view.container);
    view.unmount();
    return html;
  } finally {
    split.whole = false;
  }
}

/** Prose long enough that the body is cut into several pieces. */
const prose = (from: number, count: number) =>
  Array.from({ length: count }, (_, i) => `Paragraph ${from + i}: a calm line of prose, long enough to count for something here.`).join("\n\n");

const before = prose(0, 8);
const after = prose(100, 8);
const body = `${before}\n\n- [ ] first task\n- [x] second task\n\n${after}\n`;
const at = body.indexOf("- [ ] first");
const end = body.length - 1;

/** [name, edited body]; each edit changes where blocks begin or end. */
const edits: [string, string][] = [
  ["a letter in a paragraph", body.slice(0, 40) + "x" + body.slice(40)],
  ["a fence opened above the rest", `${before}\n\n\`\`\`\n${body.slice(before.length + 2)}`],
  ["a fence opened and closed", `${before}\n\n\`\`\`js\nlet a;\n\n\nlet b;\n\`\`\`\n\n${body.slice(before.length + 2)}`],
  ["a tilde fence left open", `${body.slice(0, end)}\n\n~~~\ncode\n\nmore`],
  ["a loose list across the prose", body.replace("- [x] second task\n\n", "- [x] second task\n\n- third\n\n  still third\n\n")],
  ["a list item continued after a blank line", body.replace("second task\n\n", "second task\n\n  more of it\n\n")],
  ["a table in the middle", body.replace(at > 0 ? "- [ ] first" : "", "| a | b |\n| - | - |\n| 1 | 2 |\n\n- [ ] first")],
  ["a table row grows", body.replace("- [ ] first", "| a | b |\n| - | - |\n| 1 | 2 |\n| 3 | 4 |\n\n- [ ] first")],
  ["a footnote and its definition far apart", `See[^n] this.\n\n${body}\n[^n]: the note\n`],
  ["a link by label with its definition below", `A [site][s] here.\n\n${body}\n[s]: https://example.com\n`],
  ["a front-matter-like rule pair", `---\ntitle: x\n---\n\n${body}`],
  ["an HTML comment across blank lines", `${before}\n\n<!-- a\n\n\nstill comment -->\n\n${after}`],
  ["a fence whose indented closer does not close it", `${before}\n\n\`\`\`\ncode\n\n    \`\`\`\n\nstill code\n\`\`\`\n\n${after}`],
  ["a fence in a list item that the link pre-pass reads on", `${before}\n\n- \`\`\`\n  code\n\nafter [[Plans]]\n\n${after}`],
  ["a pre element across blank lines", `${before}\n\n<pre>\none\n\n\ntwo\n</pre>\n\n${after}`],
  ["an indented fence under a list item", `${before}\n\n- item\n\n  \`\`\`\n  code\n\nnot code?\n\n  \`\`\`\n\n${after}`],
  ["indented code across blank lines", `${before}\n\n    code one\n\n    code two\n\n${after}`],
  ["a wiki link whose brackets hold a blank line", `${before}\n\n[[first\n\nsecond]]\n\n${after}`],
  ["an embed and images", `${before}\n\n![[pic.png]] ![a](b.png)\n\n${after}`],
  ["a block quote then prose", `${before}\n\n> quoted\n> more\n\n${after}`],
  ["a setext heading", `${before}\n\nHeading\n=======\n\n${after}`],
  ["a thematic break", `${before}\n\n***\n\n${after}`],
  ["blank lines at the start", `\n\n\n${body}`],
  ["everything removed", ""],
];

describe("the preview rendered in pieces", () => {
  test.each(edits)("after %s its markup equals the whole body's", (_, edited) => {
    const view = render(<MarkdownPreview markdown={body} notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
    expect(settledMarkup(view.container)).toBe(markupOf(body));
    view.rerender(<MarkdownPreview markdown={edited} notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
    expect(settledMarkup(view.container)).toBe(markupOf(edited));
    view.rerender(<MarkdownPreview markdown={body} notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
    expect(settledMarkup(view.container)).toBe(markupOf(body));
  });

  test.each([
    ["cut wherever it can be", true],
    ["cut into pieces of their usual size", false],
  ])("a body typed bit by bit, %s, keeps the markup the whole body's", (_, everywhere) => {
    split.everywhere = everywhere;
    const text = `# Title\n\n${prose(0, 14)}\n\n- [ ] a\n\n\`\`\`\ncode\n\`\`\`\n\n| x | y |\n| - | - |\n| 1 | 2 |\n\n${prose(50, 14)}\n`;
    const view = render(<MarkdownPreview markdown="" notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
    for (let n = 1; n <= text.length; n += 97) {
      const typed = text.slice(0, n);
      view.rerender(<MarkdownPreview markdown={typed} notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
      expect(settledMarkup(view.container), JSON.stringify(typed.slice(-20))).toBe(markupOf(typed));
    }
  });
});

describe("a body not rendered before", () => {
  test("fills in a batch after each paint with room kept for the rest, waits while the user types or clicks, and ends as the whole body", () => {
    const long = prose(0, 1000);
    const view = render(<MarkdownPreview markdown={long} notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
    const shown = () => view.container.querySelectorAll("p").length;
    const first = shown();
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(1000);
    expect(pending(view.container)).not.toBeNull();
    frame();
    expect(shown()).toBeGreaterThan(first);
    // While keys and presses keep coming, no further batch renders.
    const typing = shown();
    for (let key = 0; key < 10; key++) {
      fireEvent.keyDown(document.body, { key: "a" });
      frame();
      fireEvent.pointerDown(document.body);
      frame();
    }
    expect(shown()).toBe(typing);
    for (let n = 0; n < 1000 && shown() < 1000; n++) frame();
    expect(pending(view.container)).toBeNull();
    expect(flatMarkup(view.container)).toBe(markupOf(long));
  });
});
