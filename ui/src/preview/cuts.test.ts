// Where the body is cut when pieces may be as small as the text allows: "¦"
// marks each place a piece begins. The renderer checks every cut as well
// (./pieceParse); these are the proposals, which must follow line endings as
// the renderer reads them and never cut into something open.
import { draw, writerDocument } from "../test/writerDocuments";
import { splitBody, type PieceSize } from "./cuts";

const everywhere: PieceSize = { min: 0, max: 0 };

function cutsOf(marked: string): { body: string; starts: number[] } {
  const starts: number[] = [];
  let body = "";
  for (const part of marked.split("¦")) {
    if (body.length > 0 || starts.length > 0) starts.push(body.length);
    body += part;
  }
  return { body, starts };
}

test.each([
  ["paragraphs", "one\n\n¦two\n\n¦three"],
  ["a list with a blank line between its items", "- a\n\n- b\n\n¦after"],
  ["a list item continued after a blank line", "- a\n\n  more\n\n¦after"],
  ["fenced code holding blank lines", "```\ncode\n\nx\n```\n\n¦after"],
  ["fenced code left open", "```\ncode\n\nx\n\nstill code"],
  ["an HTML comment across blank lines", "<!-- a\n\nb -->\n\n¦after"],
  ["a block quote", "> a\n\n¦after"],
  ["indented lines", "a\n\n    code\n\n¦b"],
  ["lines that end in carriage returns", "one\r\r¦two\r\n\r\n¦three"],
  ["a fence whose lines end in carriage returns", "```\rcode\r\rx\r```\r\r¦after"],
  ["a list item whose marker ends its line with a carriage return", "-\n\n-\r"],
  ["a line that begins with a byte order mark", "a\n\n\uFEFFb"],
  ["a wiki link across a blank line", "[[a\n\nb]]\n\n¦c"],
])("%s", (_, marked) => {
  const { body, starts } = cutsOf(marked);
  expect(splitBody(body, everywhere).map((piece) => piece.start).slice(1)).toEqual(starts);
});

test("a chapter whose lines end in carriage returns is cut as often as one whose lines end in line feeds", () => {
  const chapter = writerDocument(draw(7), 256 * 1024);
  const pieces = splitBody(chapter).length;
  expect(pieces).toBeGreaterThan(100);
  expect(splitBody(chapter.replace(/\n/g, "\r")).length).toBe(pieces);
});
