// Figures for the pure text functions at the sizes the workspace meets:
// the line diff at its table limit and past it, and outlining a long note.
import { bench, describe } from "vitest";
import { lineDiff } from "../src/model/diff";
import { parseNote, serializeNote } from "../src/model/note";
import { buildOutline } from "../src/model/outline";

const note = (lines: number, salt: string) =>
  Array.from({ length: lines }, (_, k) => (k % 25 === 0 ? `## Section ${k}` : `line ${k} ${k % 7 === 0 ? salt : ""}`)).join("\n");

describe("lineDiff", () => {
  const disk400 = note(400, "disk");
  const local400 = note(400, "local");
  const disk5000 = note(5000, "disk");
  const local5000 = note(5000, "local");
  bench("400 x 400 lines (table)", () => {
    lineDiff(disk400, local400);
  });
  bench("5000 x 5000 lines (positional)", () => {
    lineDiff(disk5000, local5000);
  });
});

describe("note model", () => {
  const text = `---\ntitle: x\ntags: [a, b]\n---\n\n# Title\n\n${note(20000, "x")}\n`;
  bench("parse and serialize a 20000-line note", () => {
    serializeNote(parseNote(text));
  });
  bench("outline a 20000-line note", () => {
    buildOutline(text);
  });
});
