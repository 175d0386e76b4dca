// The preview renders a body in pieces and keeps the pieces an edit did not
// touch; after any edit its markup, with the pieces' boxes taken away, must
// be the markup of the whole body rendered by the renderer in one go:
// references resolved, footnotes numbered and the footnotes section as one
// render makes them. The edits are checked with the body cut wherever it can
// be cut, and typing also with the pieces of their usual size.
import { act, fireEvent, render } from "@testing-library/react";
import Markdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { installBridge } from "../test/mockBridge";
import { allowPreviewUrl } from "./links";
import { MarkdownPreview } from "./MarkdownPreview";
import { PieceContext, PreviewContext, previewComponents } from "./previewElements";
import { rewriteVaultLinks } from "./prepass";

const split = vi.hoisted(() => ({ everywhere: true }));
vi.mock("./cuts", async (importOriginal) => {
  const real = await importOriginal<typeof import("./cuts")>();
  const sizedSplitter: typeof real.sizedSplitter = (given) => {
    const size = split.everywhere ? { min: 0, max: 0 } : (given ?? real.PIECE_SIZE);
    const cuts = real.sizedSplitter(size);
    return {
      split(body, previous, joined) {
        const pieces = cuts.split(body, previous, joined);
        // A split that starts from the last one must cut where a fresh split cuts.
        expect(pieces).toEqual(cuts.split(body, undefined, joined));
        return pieces;
      },
      rejoin: cuts.rejoin,
    };
  };
  return { ...real, sizedSplitter };
});

beforeEach(() => {
  installBridge({ read_vault_image: () => null });
  split.everywhere = true;
  // Frames and the clock are the test's, so the slices after each paint run when it says.
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"] });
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
  copy.querySelector("article.markdown-preview")?.removeAttribute("data-settled");
  return copy.innerHTML;
}

const settled = (container: HTMLElement) => container.querySelector("article.markdown-preview[data-settled]") !== null;

/** The markup once the preview has done all there is to do, as it is when typing stops. */
function settledMarkup(container: HTMLElement): string {
  for (let n = 0; n < 3 || (!settled(container) && n < 2000); n++) frame();
  expect(settled(container)).toBe(true);
  return flatMarkup(container);
}

const wholeScope = { notePath: "a.md", openWiki: noop, toggleTask: noop };
const wholePiece = { taskItem: (offset: number) => ({ pieceId: 0, text: "", offset }) };

/** The markup of the whole body rendered in one go by the renderer, with the preview's own elements. */
function markupOf(body: string): string {
  const view = render(
    <article className="markdown-preview">
      <PreviewContext.Provider value={wholeScope}>
        <PieceContext.Provider value={wholePiece}>
          <Markdown remarkPlugins={[remarkGfm]} urlTransform={allowPreviewUrl} components={previewComponents}>
            {rewriteVaultLinks(body)}
          </Markdown>
        </PieceContext.Provider>
      </PreviewContext.Provider>
    </article>,
  );
  const html = view.container.innerHTML;
  view.unmount();
  return html;
}

function preview(body: string) {
  return render(<MarkdownPreview markdown={body} notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
}

/** Prose long enough that the body is cut into several pieces. */
const prose = (from: number, count: number) =>
  Array.from({ length: count }, (_, i) => `Paragraph ${from + i}: a calm line of prose, long enough to count for something here.`).join("\n\n");

const before = prose(0, 8);
const after = prose(100, 8);
const body = `${before}\n\n- [ ] first task\n- [x] second task\n\n${after}\n`;
const end = body.length - 1;

/** A chapter as writers have them: footnotes, links by reference, code in list items, a table, a `]:` in code. */
const chapter = [
  "# Chapter",
  "The harbour[^harbour] at dusk, as [the guide][Guide] says, and [the map] shows.",
  "1. Install it:\n\n   ```sh\n   npm install\n   if row[0]:\n   ```\n\n2. Run it:\n\n   ```sh\n   npm start\n   ```",
  "A second call[^2] and the harbour again[^harbour], with ![the view][view].",
  "| key | value |\n| --- | --- |\n| a | 1 |\n| b[^2] | 2 |\n| c | [the map] |",
  "- [ ] a task with a note[^task]\n- [x] done",
  "[^harbour]: The harbour note,\n    over two lines.\n\n    And a second paragraph with [the guide][guide].",
  "[^2]: The second note.",
  "[^task]: The task's note, calling the second[^2].",
  "[guide]: https://example.com/guide \"The guide\"",
  "[The  Map]: https://example.com/map",
  "[view]: https://example.com/view.png",
  "[guide]: https://example.com/second-guide",
  prose(200, 4),
].join("\n\n");

/** [name, body before, body after]: each edit changes where blocks begin or end, or what refers to what. */
const edits: [string, string, string][] = [
  ["a letter in a paragraph", body, body.slice(0, 40) + "x" + body.slice(40)],
  ["a fence opened above the rest", body, `${before}\n\n\`\`\`\n${body.slice(before.length + 2)}`],
  ["a fence opened and closed", body, `${before}\n\n\`\`\`js\nlet a;\n\n\nlet b;\n\`\`\`\n\n${body.slice(before.length + 2)}`],
  ["a tilde fence left open", body, `${body.slice(0, end)}\n\n~~~\ncode\n\nmore`],
  ["a loose list across the prose", body, body.replace("- [x] second task\n\n", "- [x] second task\n\n- third\n\n  still third\n\n")],
  ["a list item continued after a blank line", body, body.replace("second task\n\n", "second task\n\n  more of it\n\n")],
  ["a table in the middle", body, body.replace("- [ ] first", "| a | b |\n| - | - |\n| 1 | 2 |\n\n- [ ] first")],
  ["a table row grows", body, body.replace("- [ ] first", "| a | b |\n| - | - |\n| 1 | 2 |\n| 3 | 4 |\n\n- [ ] first")],
  ["a long table", body, body.replace("- [ ] first", `| a | b |\n| - | - |\n${Array.from({ length: 40 }, (_, i) => `| ${i} | [^n] |`).join("\n")}\n\n[^n]: in a cell\n\n- [ ] first`)],
  ["a footnote and its definition far apart", body, `See[^n] this.\n\n${body}\n[^n]: the note\n`],
  ["a link by label with its definition below", body, `A [site][s] here.\n\n${body}\n[s]: https://example.com\n`],
  ["a front-matter-like rule pair", body, `---\ntitle: x\n---\n\n${body}`],
  ["an HTML comment across blank lines", body, `${before}\n\n<!-- a\n\n\nstill comment -->\n\n${after}`],
  ["a fence whose indented closer does not close it", body, `${before}\n\n\`\`\`\ncode\n\n    \`\`\`\n\nstill code\n\`\`\`\n\n${after}`],
  ["a fence in a list item that the link pre-pass reads on", body, `${before}\n\n- \`\`\`\n  code\n\nafter [[Plans]]\n\n${after}`],
  ["a pre element across blank lines", body, `${before}\n\n<pre>\none\n\n\ntwo\n</pre>\n\n${after}`],
  ["an indented fence under a list item", body, `${before}\n\n- item\n\n  \`\`\`\n  code\n\nnot code?\n\n  \`\`\`\n\n${after}`],
  ["a fence indented less than the list item's content", body, `${before}\n\n-   item\n\n  \`\`\`\n  code\n\nstill code\n\n  \`\`\`\n\n${after}`],
  ["a fence in an ordered list item, then one at the margin", body, `${before}\n\n1. item\n\n   \`\`\`\n   code\n\n   more\n   \`\`\`\n\n\`\`\`\nmargin\n\nstill\n\`\`\`\n\n${after}`],
  ["a fence after a lazy line of a list item", body, `${before}\n\n- item\nlazy line\n  \`\`\`\n  code\n\nafter\n\n${after}`],
  // An item that starts with a blank line ends at the next one; lines alone do not tell, the renderer does.
  ["an empty list item, then a fence at its content's column", body, `${before}\n\n-\n\n  \`\`\`\n  code\n      \`\`\`\n\nstill code\n\n\`\`\`\n\n${after}`],
  ["an HTML block in a list item", body, `${before}\n\n- item\n\n  <!-- comment\n\n  -->\n\n${after}`],
  ["a fence in a footnote", body, `${before}[^f]\n\n[^f]: note\n\n    \`\`\`\n    code\n\n    more\n    \`\`\`\n\n${after}`],
  ["indented code across blank lines", body, `${before}\n\n    code one\n\n    code two\n\n${after}`],
  ["a wiki link whose brackets hold a blank line", body, `${before}\n\n[[first\n\nsecond]]\n\n${after}`],
  ["an image whose title runs over a blank line", body, `${before}\n\n![a](b.png\n\n"title")\n\n${after}`],
  ["an embed and images", body, `${before}\n\n![[pic.png]] ![a](b.png)\n\n${after}`],
  ["a block quote then prose", body, `${before}\n\n> quoted\n> more\n\n${after}`],
  ["a setext heading", body, `${before}\n\nHeading\n=======\n\n${after}`],
  ["a thematic break", body, `${before}\n\n***\n\n${after}`],
  ["blank lines at the start", body, `\n\n\n${body}`],
  ["everything removed", body, ""],
  ["a `]:` in prose and in code", body, `${before}\n\nThe ratio [x]: 3 to 1.\n\n\`\`\`py\nif row[0]:\n    pass\n\`\`\`\n\n${after}`],
  ["a new first footnote call", chapter, chapter.replace("The harbour[^harbour]", "First[^2] the harbour[^harbour]")],
  ["a footnote call removed", chapter, chapter.replace("A second call[^2] and", "A second call and")],
  ["a footnote definition removed", chapter, chapter.replace("[^2]: The second note.", "")],
  ["a footnote definition's text edited", chapter, chapter.replace("The second note.", "The second note, longer.")],
  ["a footnote definition moved to the top", chapter, `[^2]: The moved note.\n\n${chapter.replace("[^2]: The second note.", "")}`],
  ["a second definition of a label moved above the first", chapter, `[guide]: https://example.com/moved\n\n${chapter}`],
  ["the winning link definition removed", chapter, chapter.replace('[guide]: https://example.com/guide "The guide"', "")],
  ["a link definition's address edited", chapter, chapter.replace("https://example.com/map", "https://example.com/new-map")],
  ["a definition written in a block quote and a list item", chapter, `${chapter}\n\n> [quoted]: https://example.com/q\n\n- [listed]: https://example.com/l\n\nSee [quoted] and [listed].`],
  ["a definition inside fenced code", chapter, `${chapter}\n\n\`\`\`\n[fenced]: https://example.com/f\n\`\`\`\n\nNot [fenced].`],
  ["labels that differ in case and blanks only", chapter, chapter.replace("[the map] shows", "[THE\n map] shows")],
  ["a call of a footnote defined twice, the first winning", chapter, `${chapter}\n\n[^2]: A second definition of the second note.`],
  ["a task in a footnote", chapter, chapter.replace("[^2]: The second note.", "[^2]: The second note.\n\n    - [ ] a task in it")],
  // Each of these once made the pieces differ from the whole, or blanked the window.
  ["a details block holding a fence with a blank line", body, `${before}\n\n<details>\n<summary>Steps</summary>\n\n\`\`\`\ncode\n\nmore\n\`\`\`\n\n</details>\n\n${after}`],
  ["an unknown tag, then a fence with a blank line in it", "", "<v>\n```\n\n```\n\n:"],
  ["an unknown tag and a fence after six paragraphs", body, `${prose(0, 6)}\n\n<v>\n\`\`\`\n\n\`\`\`\n\n:\n\n${after}`],
  ["an earlier definition of a label added", chapter, `[the map]: https://example.com/earlier\n\n${chapter}`],
  ["a footnote defined after its call", `See[^h] here.\n\n${body}`, `See[^h] here.\n\n${body}\n[^h]: now defined\n`],
  ["indented code at the start that calls a footnote defined below", "", `    [^1]\n\n${before}\n\n[^1]: the note\n`],
  ["indented code, then the footnote it calls", "", "    [^1]\n\n[^1]:"],
  ["a link and a footnote defined inside a footnote", chapter, `${chapter}\n\nSee [inner] and this[^inner].\n\n[^outer]: Outer note[^inner].\n\n    [inner]: https://example.com/inner\n\n    [^inner]: The inner note.\n\nCall the outer[^outer].`],
  ["a list whose second item ends in a lone carriage return", "-\n\n-", "-\n\n-\r"],
  ["every line ending a lone carriage return", body, body.replace(/\n/g, "\r")],
  ["a fence ending a list item just before the next paragraph", body, `${before}\n\n- item\n  \`\`\`\n  x\n  \`\`\`\n\n${after}`],
  ["indented code ending a list item", body, `${before}\n\n- item\n\n      indented code\n\n${after}`],
  ["a byte order mark at the start", body, `\uFEFF${body}`],
];

describe("the preview rendered in pieces", () => {
  test.each(edits)("after %s its markup equals the whole body's", (_, first, edited) => {
    const view = preview(first);
    expect(settledMarkup(view.container)).toBe(markupOf(first));
    view.rerender(<MarkdownPreview markdown={edited} notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
    expect(settledMarkup(view.container)).toBe(markupOf(edited));
    view.rerender(<MarkdownPreview markdown={first} notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
    expect(settledMarkup(view.container)).toBe(markupOf(first));
  });

  test.each([
    ["cut wherever it can be", true],
    ["cut into pieces of their usual size", false],
  ])("a chapter typed bit by bit, %s, keeps the markup the whole body's", (_, everywhere) => {
    split.everywhere = everywhere;
    const text = `${chapter}\n\n${prose(50, 14)}\n`;
    const view = preview("");
    for (let n = 1; n <= text.length; n += 61) {
      const typed = text.slice(0, n);
      view.rerender(<MarkdownPreview markdown={typed} notePath="a.md" onOpenWiki={noop} onToggleTask={noop} />);
      expect(settledMarkup(view.container), JSON.stringify(typed.slice(-20))).toBe(markupOf(typed));
    }
  });
});

describe("a body not rendered before", () => {
  test("fills in after each paint with room kept for the rest, waits while the user types or clicks, and ends as the whole body", () => {
    split.everywhere = false;
    // Each look at the clock takes a little time, so a slice ends before it has rendered everything.
    let drift = 0;
    vi.spyOn(performance, "now").mockImplementation(() => Date.now() + (drift += 2));
    const long = `${prose(0, 1000)}\n\nWith a note[^n] and [a link][l] at the end.\n\n[^n]: the note\n\n[l]: https://example.com\n`;
    const view = preview(long);
    const shown = () => view.container.querySelectorAll("p").length;
    frame();
    frame();
    const first = shown();
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(1000);
    expect(pending(view.container)).not.toBeNull();
    // While keys and presses keep coming, only the pieces in view render.
    for (let key = 0; key < 10; key++) {
      fireEvent.keyDown(document.body, { key: "a" });
      frame();
      fireEvent.pointerDown(document.body);
      frame();
    }
    const typing = shown();
    expect(typing).toBeLessThan(1000);
    for (let n = 0; n < 2000 && pending(view.container); n++) frame();
    expect(shown()).toBeGreaterThan(typing);
    expect(settledMarkup(view.container)).toBe(markupOf(long));
  });
});
