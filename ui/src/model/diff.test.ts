import { lineDiff, positionalDiff, type DiffLine } from "./diff";

const same = (text: string, oldLine: number, newLine: number): DiffLine => ({ kind: "same", oldLine, newLine, text });
const add = (text: string, newLine: number): DiffLine => ({ kind: "add", newLine, text });
const remove = (text: string, oldLine: number): DiffLine => ({ kind: "remove", oldLine, text });

describe("lineDiff", () => {
  test.each([
    { name: "identical", disk: "a\nb", local: "a\nb", rows: [same("a", 1, 1), same("b", 2, 2)] },
    { name: "CRLF equals LF", disk: "a\r\nb\r\n", local: "a\nb\n", rows: [same("a", 1, 1), same("b", 2, 2), same("", 3, 3)] },
    { name: "one line replaced", disk: "a\nb\nc", local: "a\nx\nc", rows: [same("a", 1, 1), add("x", 2), remove("b", 2), same("c", 3, 3)] },
    {
      name: "a run replaced: additions first",
      disk: "a1\na2\nk",
      local: "b1\nb2\nk",
      rows: [add("b1", 1), add("b2", 2), remove("a1", 1), remove("a2", 2), same("k", 3, 3)],
    },
    { name: "swapped lines", disk: "k\na", local: "a\nk", rows: [add("a", 1), same("k", 1, 2), remove("a", 2)] },
    { name: "trailing line feed on disk", disk: "a\n", local: "a", rows: [same("a", 1, 1), remove("", 2)] },
    { name: "empty disk text", disk: "", local: "x", rows: [add("x", 1), remove("", 1)] },
    { name: "whitespace and case count", disk: "A \nb", local: "a\nb", rows: [add("a", 1), remove("A ", 1), same("b", 2, 2)] },
  ])("$name", ({ disk, local, rows }) => {
    expect(lineDiff(disk, local)).toEqual(rows);
  });

  const numbered = (count: number, change?: number) =>
    Array.from({ length: count }, (_, k) => (k === change ? `changed ${k}` : `line ${k}`)).join("\n");

  test("400 by 400 lines still take the table", () => {
    // The table moves the changed line's addition before its removal; the positional walk would not.
    const rows = lineDiff(numbered(400, 10), numbered(400, 20));
    const changes = rows.filter((row) => row.kind !== "same");
    expect(changes).toEqual([add("line 10", 11), remove("changed 10", 11), add("changed 20", 21), remove("line 20", 21)]);
  });

  test("401 by 400 lines compare by position", () => {
    const rows = lineDiff(numbered(401, 5), numbered(400));
    const changes = rows.filter((row) => row.kind !== "same");
    expect(changes).toEqual([remove("changed 5", 6), add("line 5", 6), remove("line 400", 401)]);
    expect(rows).toHaveLength(402);
  });
});

describe("positionalDiff", () => {
  test("removal first at each position, extras at the end", () => {
    expect(positionalDiff(["a", "b"], ["a", "c", "d"])).toEqual([same("a", 1, 1), remove("b", 2), add("c", 2), add("d", 3)]);
  });
});
