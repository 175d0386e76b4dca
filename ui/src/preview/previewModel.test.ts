// What the preview's model does again after an edit: which pieces it parses
// again and which it renders again. Too little and the preview is wrong
// (the differential test finds that); too much and every key costs the
// whole note. Each paragraph below is a piece of its own.
import type { RootContent } from "mdast";
import { sizedSplitter } from "./cuts";
import { PreviewModel, type Frame } from "./previewModel";

const work = vi.hoisted(() => ({ parsed: [] as string[], rendered: [] as string[], textOf: new WeakMap<readonly RootContent[], string>() }));

vi.mock("./pieceParse", async (importOriginal) => {
  const real = await importOriginal<typeof import("./pieceParse")>();
  const parsePiece: typeof real.parsePiece = (input, sourceOffset) => {
    const parse = real.parsePiece(input, sourceOffset);
    work.parsed.push(input.text.trim());
    work.textOf.set(parse.blocks, input.text.trim());
    return parse;
  };
  return { ...real, parsePiece };
});

vi.mock("./pieceHast", async (importOriginal) => {
  const real = await importOriginal<typeof import("./pieceHast")>();
  const pieceHast: typeof real.pieceHast = (blocks, context) => {
    work.rendered.push(work.textOf.get(blocks) ?? "?");
    return real.pieceHast(blocks, context);
  };
  return { ...real, pieceHast };
});

const cutEverywhere = () => sizedSplitter({ min: 0, max: 0 });

function settle(model: PreviewModel): Frame[] {
  const frames: Frame[] = [];
  while (model.step()) {
    const frame = model.takeFrame();
    if (frame) frames.push(frame);
  }
  const last = model.takeFrame();
  if (last) frames.push(last);
  return frames;
}

/** Shows the body, settles, then shows the edit and answers what the edit cost. */
function afterEdit(body: string, edited: string): { parsed: string[]; rendered: string[]; footnotes: boolean } {
  const model = new PreviewModel(cutEverywhere());
  model.show(body, 0);
  settle(model);
  work.parsed = [];
  work.rendered = [];
  model.show(edited, 1);
  const frames = settle(model);
  return { parsed: work.parsed.sort(), rendered: work.rendered.sort(), footnotes: frames.some((frame) => frame.footnotes !== undefined) };
}

const paragraphs = (...texts: string[]) => texts.join("\n\n");

test.each([
  {
    edit: "a letter typed in a paragraph",
    body: paragraphs("one", "two", "three"),
    edited: paragraphs("one", "twoo", "three"),
    // The piece before it is parsed again to check its cut still holds; what it shows stays.
    parsed: ["one", "twoo"],
    rendered: ["twoo"],
    footnotes: false,
  },
  {
    edit: "a footnote call added before other calls",
    body: paragraphs("one", "two[^b]", "three[^c]", "[^b]: B", "[^c]: C"),
    edited: paragraphs("one[^c]", "two[^b]", "three[^c]", "[^b]: B", "[^c]: C"),
    // The later calls are numbered anew, which needs no parse.
    parsed: ["one[^c]"],
    rendered: ["one[^c]", "three[^c]", "two[^b]"],
    footnotes: true,
  },
  {
    edit: "the first of two definitions of a label removed",
    body: paragraphs("[a] and [a]", "x", "[a]: /first", "[a]: /second"),
    edited: paragraphs("[a] and [a]", "x", "y", "[a]: /second"),
    // The label is still defined, so the users parse the same: they only take the other target.
    parsed: ["x", "y"],
    rendered: ["[a] and [a]", "y"],
    footnotes: false,
  },
  {
    edit: "the only definition of a label removed",
    body: paragraphs("[a] here", "x", "[a]: /only"),
    edited: paragraphs("[a] here", "x", "y"),
    // Without a definition, "[a]" is text: its users are parsed again.
    parsed: ["[a] here", "x", "y"],
    rendered: ["[a] here", "y"],
    footnotes: false,
  },
  {
    edit: "an earlier definition of a label added",
    body: paragraphs("[a] here", "x", "[a]: /late"),
    edited: paragraphs("[a] here", "[a]: /early", "[a]: /late"),
    parsed: ["[a] here", "[a]: /early"],
    rendered: ["[a] here", "[a]: /early"],
    footnotes: false,
  },
  {
    edit: "a change the pre-pass leaves out (a vault image's title)",
    body: paragraphs('![x](a.png "") [l]', "[l]: /t"),
    edited: paragraphs('![x](a.png "a") [l]', "[l]: /t"),
    // The text handed to the parser is the same, but the places of the piece's text are not.
    parsed: ["![x](vault-image:a.png) [l]"],
    rendered: ["![x](vault-image:a.png) [l]"],
    footnotes: false,
  },
  {
    edit: "a footnote's only definition removed",
    body: paragraphs("see[^n]", "x", "[^n]: the note"),
    edited: paragraphs("see[^n]", "x", "y"),
    parsed: ["see[^n]", "x", "y"],
    rendered: ["see[^n]", "y"],
    footnotes: true,
  },
])("$edit", ({ body, edited, parsed, rendered, footnotes }) => {
  expect(afterEdit(body, edited)).toEqual({ parsed: [...parsed].sort(), rendered: [...rendered].sort(), footnotes });
});

test.each([
  ["at the top", 0],
  ["in the middle", 0.5],
  ["at the end", 1],
])("a long note with the view %s fills in parsing and rendering each piece once", (_, at) => {
  const texts = Array.from({ length: 60 }, (_, index) => (index % 7 === 3 ? `[^n${index}]: note ${index}` : `paragraph ${index}[^n${index + 3 - (index % 7)}] [l]`));
  texts.push("[l]: /somewhere");
  const model = new PreviewModel(cutEverywhere());
  work.parsed = [];
  work.rendered = [];
  model.show(texts.join("\n\n"), 0);
  const ids = model.takeFrame()!.structure!.ids;
  const first = Math.round(at * (ids.length - 3));
  model.setView(ids[first]!, ids[first + 2]!);
  const frames = settle(model);
  expect(frames.at(-1)!.settled).toBe(true);
  expect(work.parsed.length).toBe(texts.length);
  expect(new Set(work.parsed).size).toBe(texts.length);
  expect(work.rendered.length).toBe(texts.length);
});

test("while the user is busy only the pieces in view are made; the rest follow once they are not", () => {
  const texts = Array.from({ length: 30 }, (_, index) => `paragraph ${index}`);
  const model = new PreviewModel(cutEverywhere());
  work.parsed = [];
  model.show(texts.join("\n\n"), 0);
  const ids = model.takeFrame()!.structure!.ids;
  model.setView(ids[10]!, ids[12]!);
  model.setBusy(true);
  settle(model);
  expect(work.parsed.sort()).toEqual(texts.slice(8, 15).sort());
  expect(model.settled).toBe(false);
  model.setBusy(false);
  expect(settle(model).at(-1)!.settled).toBe(true);
  expect(work.parsed.length).toBe(texts.length);
});
