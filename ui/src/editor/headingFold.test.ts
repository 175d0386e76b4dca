import { EditorState } from "@codemirror/state";
import { headingFoldRange } from "./headingFold";

function rangeOf(text: string, lineNumber: number): string | null {
  const state = EditorState.create({ doc: text });
  const line = state.doc.line(lineNumber);
  const range = headingFoldRange(state, line.from, line.to);
  return range ? text.slice(range.from, range.to) : null;
}

test.each([
  ["# A\nbody\n# B\nmore", 1, "\nbody"],
  ["# A\nbody\n## sub\ntext\n# B", 1, "\nbody\n## sub\ntext"],
  ["## A\nx\n### B\ny", 3, "\ny"],
  ["## A\nx\n# B\ny", 1, "\nx"],
  ["# A\n# B", 1, null],
  ["# A", 1, null],
  ["#NoBlank\nx", 1, null],
  ["####### seven\nx", 1, null],
  ["text\n# A", 1, null],
  ["# A\n\n# B", 1, "\n"],
])("fold of %j at line %i is %j", (text, line, expected) => {
  expect(rangeOf(text, line)).toBe(expected);
});
