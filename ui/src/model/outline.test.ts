import { buildOutline, type OutlineNode } from "./outline";

const lines = (...parts: string[]) => parts.join("\n");

describe("buildOutline", () => {
  const flat = (nodes: OutlineNode[]): Omit<OutlineNode, "children">[] =>
    nodes.flatMap(({ children, ...node }) => [node, ...flat(children)]);

  test("nesting and offsets", () => {
    const outline = buildOutline(lines("# A", "## B", "text", "# C #", "### D"));
    expect(outline.map((n) => n.text)).toEqual(["A", "C"]);
    expect(outline[0]).toMatchObject({ id: "0-0", offset: 0, level: 1 });
    expect(outline[0]?.children).toMatchObject([{ text: "B", offset: 4, id: "4-1", level: 2 }]);
    expect(outline[1]).toMatchObject({ offset: 14, id: "14-3" });
    expect(outline[1]?.children).toMatchObject([{ text: "D", offset: 20, level: 3 }]);
  });

  test.each([
    ["# Plan#", "Plan"],
    ["# C # ", "C #"],
    ["## Two  ##  ", "Two  ##"],
    ["## Two  ##", "Two"],
    ["# ##", "#"],
    ["###### six", "six"],
    ["#\tTab", "Tab"],
    ["# a#b", "a#b"],
  ])("heading text of %j", (line, text) => {
    expect(buildOutline(line)[0]?.text).toBe(text);
  });

  // The outline jumps from one "#" line to the next; it must find what a walk over every line finds.
  const lineByLine = (source: string) => {
    const found: Array<{ id: string; offset: number; level: number; text: string }> = [];
    let offset = 0;
    source.split("\n").forEach((line, index) => {
      const [node] = buildOutline(line);
      if (node) found.push({ id: `${offset}-${index}`, offset, level: node.level, text: node.text });
      offset += line.length + 1;
    });
    return found;
  };
  test.each([
    "",
    "#",
    "\n#",
    "# A",
    "# A\n",
    "x\n# A\r\n## B\n#no\n\n### C #\n",
    "## first\n```\n# in code\n```\n#\n# last",
    "no\nheadings\nat all",
    "# A\n\n\n\n\n## B\n\n\n# C",
  ])("finds in %j what a walk over every line finds", (source) => {
    expect(flat(buildOutline(source)).map(({ id, offset, level, text }) => ({ id, offset, level, text }))).toEqual(
      lineByLine(source),
    );
  });

  test.each(["####### seven", "#nospace", "#  ", "text # x", " # indented"])("%j is no heading", (line) => {
    expect(buildOutline(line)).toEqual([]);
  });

  test("levels may skip and a later level one is a second root", () => {
    const outline = buildOutline(lines("## lead", "# one", "### deep", "## mid"));
    expect(outline.map((n) => n.text)).toEqual(["lead", "one"]);
    expect(outline[1]?.children.map((n) => n.text)).toEqual(["deep", "mid"]);
  });

  test("offsets count UTF-16 units and fenced lines count", () => {
    const text = lines("😀 é", "```", "# inside", "```");
    expect(flat(buildOutline(text))).toEqual([{ id: "9-2", text: "inside", level: 1, offset: 9 }]);
  });
});
