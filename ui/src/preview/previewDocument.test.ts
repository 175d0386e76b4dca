// How much rendering a long note's preview takes to fill in. Each piece
// renders once however the view lies, even where its footnotes' numbers
// depend on definitions in pieces that render after it: a piece rendering
// again for each definition found above it made a note opened in its middle
// take a minute to fill in.
import * as pieceRender from "./pieceRender";
import { PreviewDocument, type PreviewHost } from "./previewDocument";

/** Sections that each call a footnote, half defined right after, half at the end of the body, as writers do. */
function chapter(sections: number): string {
  const parts: string[] = [];
  const late: string[] = [];
  for (let n = 1; n <= sections; n++) {
    parts.push(`## Section ${n}`, `A calm paragraph of section ${n}, with a note[^${n}] and some more words to fill it out.`);
    (n % 2 === 0 ? late : parts).push(`[^${n}]: The note of section ${n}.`);
  }
  return [...parts, "## Notes", ...late].join("\n\n");
}

/** Renders `body` to the end with the view where `at` says (0 top, 1 bottom); answers how many pieces there are and how many renders it took. */
function fill(body: string, at: number): { pieces: number; renders: number } {
  const renders = vi.spyOn(pieceRender, "renderPiece");
  let slots = 0;
  const host: PreviewHost = {
    inView: (ids) => {
      slots = ids.length;
      const index = Math.round((ids.length - 1) * at);
      return { first: index, last: index };
    },
    toggleTask: () => {},
  };
  const document = new PreviewDocument(host, () => {});
  document.show("a.md", body);
  for (let n = 0; n < 10_000 && document.work(Infinity, false).later; n++);
  const counted = { pieces: slots, renders: renders.mock.calls.length };
  renders.mockRestore();
  return counted;
}

test.each([
  ["at the top", 0],
  ["in the middle", 0.5],
  ["at the end", 1],
])("a chapter with footnotes seen %s renders each piece about once", (_, at) => {
  const { pieces, renders } = fill(chapter(400), at);
  expect(pieces).toBeGreaterThan(20);
  // A piece the renderer finds open at its end is joined to the next and renders once more.
  expect(renders).toBeLessThan(pieces * 1.2);
});
