import {
  formatDatePattern,
  insertWithSpacing,
  newNoteText,
  parseFrontMatter,
  parseNote,
  serializeNote,
  spacedInsertion,
  splitDailyNote,
} from "./note";

const lines = (...parts: string[]) => parts.join("\n");

describe("parseFrontMatter", () => {
  test.each([
    {
      name: "no line between the fences is no front matter",
      text: lines("---", "---", "x"),
      frontmatter: undefined,
      content: lines("---", "---", "x"),
    },
    { name: "empty front matter", text: lines("---", "", "---", "x"), frontmatter: "", content: "x" },
    {
      name: "closing fence at the very end does not count",
      text: lines("---", "a: 1", "---"),
      frontmatter: undefined,
      content: lines("---", "a: 1", "---"),
    },
    {
      name: "one leading line feed of the body goes",
      text: lines("---", "a: 1", "---", "", "", "x"),
      frontmatter: "a: 1",
      content: lines("", "x"),
    },
    { name: "first closing fence wins", text: lines("---", "a", "---", "b", "---", "c"), frontmatter: "a", content: lines("b", "---", "c") },
    { name: "CRLF is read as LF", text: "---\r\na: 1\r\n---\r\nx\ry", frontmatter: "a: 1", content: "x\ry" },
    { name: "no fence", text: "plain\n", frontmatter: undefined, content: "plain\n" },
  ])("$name", ({ text, frontmatter, content }) => {
    const parts = parseFrontMatter(text);
    expect(parts.frontmatter).toBe(frontmatter);
    expect("frontmatter" in parts).toBe(frontmatter !== undefined);
    expect(parts.content).toBe(content);
  });

  test.each([
    { form: "bracketed", fm: "tags: [a, b]", tags: ["a", "b"] },
    { form: "bracketed JSON literals", fm: 'tags: ["x \\"q\\"", "back\\\\slash"]', tags: ['x "q"', "back\\slash"] },
    { form: "bracketed keeps #", fm: "tags: [#a]", tags: ["#a"] },
    { form: "bracketed empty pieces dropped", fm: "tags: [a,, '' ,b]", tags: ["a", "b"] },
    { form: "bracketed empty list", fm: "tags: []", tags: [] },
    { form: "plain", fm: lines("title: x", "tags: a, #b c"), tags: ["a", "b", "c"] },
    { form: "plain keeps quotes", fm: "tags: 'a' \"b\"", tags: ["'a'", '"b"'] },
    { form: "letter case of the key", fm: "Tags :a", tags: ["a"] },
    { form: "letter case of the key is ASCII only", fm: "tagſ: [a]", tags: [] },
    { form: "upper-case key", fm: "TAGS: [b]", tags: ["b"] },
    { form: "leading whitespace is no tags line", fm: " tags: a", tags: [] },
    { form: "block", fm: lines("tags:", "  - x", "- #y", "other: 1", "- z"), tags: ["x", "y"] },
    { form: "block quoted item", fm: lines("tags:", "- \"#q\""), tags: ["q"] },
    { form: "block empty item", fm: lines("tags:", "- ''"), tags: [""] },
    { form: "block needs a blank after the dash", fm: lines("tags:", "-x"), tags: [] },
    { form: "duplicates by exact comparison", fm: "tags: [a, A, a]", tags: ["a", "A"] },
    { form: "first tags line wins", fm: lines("tags: a", "tags: b"), tags: ["a"] },
    { form: "no tags line", fm: "title: x", tags: [] },
  ])("tags, $form", ({ fm, tags }) => {
    expect(parseFrontMatter(lines("---", fm, "---", "body")).tags).toEqual(tags);
  });

  test("bracketed quote marks are not a comma guard", () => {
    expect(parseFrontMatter(lines("---", "tags: ['a', \"b, c\"]", "---", "")).tags).toEqual(["a", "b", "c"]);
  });

  test("no front matter means no tags even with a tags line", () => {
    expect(parseFrontMatter("tags: a\n").tags).toEqual([]);
  });
});

describe("splitDailyNote", () => {
  const daily = lines("# 2026-08-27", "", "## 09:00", "", "first", "", "## 13:30", "", "second", "", "");
  test.each([
    { name: "last time heading", body: daily, prefix: lines("# 2026-08-27", "", "## 09:00", "", "first", "", "## 13:30", "", ""), content: "second" },
    { name: "short hour is no time heading", body: lines("## 9:30", "", "x"), prefix: undefined, content: lines("## 9:30", "", "x") },
    { name: "text after the time is no time heading", body: lines("## 09:30 call", "", "x"), prefix: undefined, content: lines("## 09:30 call", "", "x") },
    { name: "trailing blank is no time heading", body: lines("## 09:30 ", "", "x"), prefix: undefined, content: lines("## 09:30 ", "", "x") },
    { name: "blank-filled line is not empty", body: lines("## 09:30", " ", "x"), prefix: undefined, content: lines("## 09:30", " ", "x") },
    { name: "any two digits", body: lines("## 99:99", "", "x  "), prefix: lines("## 99:99", "", ""), content: "x" },
    { name: "heading with the text ending after its empty line", body: "## 09:00\n", prefix: "## 09:00\n", content: "" },
  ])("$name", ({ body, prefix, content }) => {
    const split = splitDailyNote(body, true);
    expect(split.dailyPrefix).toBe(prefix);
    expect(split.content).toBe(content);
  });

  test("without the daily flag the body is untouched", () => {
    expect(splitDailyNote(daily, false)).toEqual({ content: daily });
  });

  test("parseFrontMatter passes the body through the split", () => {
    const parts = parseFrontMatter(lines("---", "tags: [d]", "---", "", "## 08:00", "", "entry"), true);
    expect(parts).toEqual({ frontmatter: "tags: [d]", tags: ["d"], dailyPrefix: lines("## 08:00", "", ""), content: "entry" });
  });
});

describe("parseNote", () => {
  test.each([
    { name: "title heading", text: lines("# T", "body"), title: "T", heading: true, content: "body" },
    { name: "one empty line after the heading goes", text: lines("# T", "", "", "body", "", ""), title: "T", heading: true, content: lines("", "body") },
    { name: "empty lines above the heading", text: lines("", " \t", "# Title", "body"), title: "Title", heading: true, content: "body" },
    { name: "text above the heading", text: lines("intro", "# Title", "x"), title: "", heading: false, content: lines("intro", "# Title", "x") },
    { name: "no blank after #", text: lines("#Title", "x"), title: "", heading: false, content: lines("#Title", "x") },
    { name: "tab after #", text: "#\tTitle", title: "", heading: false, content: "#\tTitle" },
    { name: "empty heading", text: "# \nx", title: "", heading: true, content: "x" },
    { name: "title trimmed", text: "#   Spaced  \n", title: "Spaced", heading: true, content: "" },
    { name: "level two is no title", text: "## Sub\nx\n", title: "", heading: false, content: "## Sub\nx\n" },
  ])("$name", ({ text, title, heading, content }) => {
    const note = parseNote(text);
    expect(note.title).toBe(title);
    expect(note.titleHeading).toBe(heading);
    expect(note.content).toBe(content);
  });

  test("CRLF note with front matter", () => {
    const text = "---\r\ntags: [a, b]\r\n---\r\n\r\n# T\r\nbody";
    const note = parseNote(text);
    expect(note).toMatchObject({ tags: ["a", "b"], title: "T", titleHeading: true, content: "body" });
    expect(serializeNote(note)).toBe('---\ntags: ["a", "b"]\n---\n\n# T\n\nbody\n');
  });
});

describe("serializeNote", () => {
  const base = { title: "", tags: [] as string[], content: "" };
  test.each([
    { name: "plain body", doc: { ...base, content: "x\n" }, text: "x\n" },
    { name: "title heading with content", doc: { ...base, title: " T ", titleHeading: true, content: "b" }, text: "# T\n\nb\n" },
    { name: "title heading without content", doc: { ...base, title: "T", titleHeading: true }, text: "# T\n" },
    { name: "empty title becomes Untitled", doc: { ...base, titleHeading: true, content: "b" }, text: "# Untitled\n\nb\n" },
    { name: "daily prefix wins over the title heading", doc: { ...base, title: "T", titleHeading: true, dailyPrefix: "## 09:00\n\n", content: "e" }, text: "## 09:00\n\ne\n" },
    { name: "empty daily prefix counts", doc: { ...base, dailyPrefix: "", content: "" }, text: "" },
    { name: "tags without front matter", doc: { ...base, tags: ["a"], content: "b" }, text: '---\n\ntags: ["a"]\n---\n\nb' },
    { name: "empty front matter", doc: { ...base, frontmatter: "", content: "x" }, text: "---\n\ntags: []\n---\n\nx" },
    { name: "tags line appended", doc: { ...base, frontmatter: "title: x", tags: ["t"] }, text: '---\ntitle: x\ntags: ["t"]\n---\n\n' },
    {
      name: "plain tags line replaced in place",
      doc: { ...base, frontmatter: lines("title: x", "tags: a, #b c", "z: 1"), tags: ["a", "b", "c"] },
      text: '---\ntitle: x\ntags: ["a", "b", "c"]\nz: 1\n---\n\n',
    },
    {
      name: "block tags replaced by one line",
      doc: { ...base, frontmatter: lines("tags:", "  - x", "- #y", "other: 1"), tags: ["x", "y"] },
      text: '---\ntags: ["x", "y"]\nother: 1\n---\n\n',
    },
    {
      name: "a key that only folds to tags stays, the tags line goes below it",
      doc: { ...base, frontmatter: "tagſ: [a]", tags: ["t"] },
      text: '---\ntagſ: [a]\ntags: ["t"]\n---\n\n',
    },
    { name: "escapes", doc: { ...base, frontmatter: "", tags: ['q"', "b\\s", "\u0001", "中"] }, text: '---\n\ntags: ["q\\"", "b\\\\s", "\\u0001", "中"]\n---\n\n' },
  ])("$name", ({ doc, text }) => {
    expect(serializeNote(doc)).toBe(text);
  });

  test.each([
    "---\ntitle: x\ntags: [\"a\"]\n---\n\n# T\n\nbody\n",
    "---\n\ntags: []\n---\n\nx",
    "# Only\n\nline one\nline two\n",
    "no title\n\n# later\n",
    "",
    "---\ntags: []\n---\n\n",
  ])("round trip of %j", (text) => {
    expect(serializeNote(parseNote(text))).toBe(text);
  });

  test("a tag with a quote and a backslash survives repeated saves", () => {
    let text = serializeNote({ ...base, frontmatter: "", tags: ['say "hi"', "a\\b"] });
    for (let i = 0; i < 3; i++) text = serializeNote(parseNote(text));
    expect(parseNote(text).tags).toEqual(['say "hi"', "a\\b"]);
  });

  test("daily note round trip", () => {
    const text = "---\ntags: []\n---\n\n# 2026-08-27\n\n## 09:00\n\nfirst\n\n## 13:30\n\nsecond\n";
    const parts = parseFrontMatter(text, true);
    expect(parts.content).toBe("second");
    expect(serializeNote({ title: "", ...parts })).toBe(text);
  });
});

describe("newNoteText", () => {
  test("empty front matter keeps its first empty line", () => {
    const text = newNoteText("# X\n\n");
    expect(text).toBe("---\n\ntags: []\n---\n\n# X\n\n");
    expect(serializeNote(parseNote(text))).toBe("---\n\ntags: []\n---\n\n# X\n");
  });

  test("with tags", () => {
    expect(newNoteText("b", ["t"])).toBe('---\n\ntags: ["t"]\n---\n\nb');
  });
});

describe("formatDatePattern", () => {
  const date = new Date(2026, 2, 5, 7, 8, 9);
  test.each([
    ["YYYY-MM-DD HH:mm:ss", "2026-03-05 07:08:09"],
    ["YYYYY", "2026Y"],
    ["DDD", "05D"],
    ["YY M D h yyyy dd", "YY M D h yyyy dd"],
    ["MMmm", "0308"],
    ["未命名笔记", "未命名笔记"],
    ["", ""],
  ])("%j", (pattern, text) => {
    expect(formatDatePattern(date, pattern)).toBe(text);
  });

  test("year without leading zeros", () => {
    const early = new Date(2000, 0, 1);
    early.setFullYear(987);
    expect(formatDatePattern(early, "YYYY")).toBe("987");
  });
});

describe("spacedInsertion", () => {
  test.each([
    { text: "ab", pos: 1, ins: "X", from: 1, insert: " X ", cursor: 3, result: "a X b" },
    { text: "ab", pos: null, ins: "cd", from: 2, insert: " cd", cursor: 5, result: "ab cd" },
    { text: "你好", pos: 1, ins: "世界", from: 1, insert: "世界", cursor: 3, result: "你世界好" },
    { text: "ab", pos: 1, ins: "你好", from: 1, insert: "你好", cursor: 3, result: "a你好b" },
    { text: "a.", pos: 2, ins: "b", from: 2, insert: "b", cursor: 3, result: "a.b" },
    { text: "ab", pos: -5, ins: "c", from: 0, insert: "c ", cursor: 1, result: "c ab" },
    { text: "ab", pos: 99, ins: "c", from: 2, insert: " c", cursor: 4, result: "ab c" },
    { text: "", pos: null, ins: "x", from: 0, insert: "x", cursor: 1, result: "x" },
    { text: "ab", pos: 1, ins: "", from: 1, insert: "", cursor: 1, result: "ab" },
  ])("$text at $pos with $ins", ({ text, pos, ins, from, insert, cursor, result }) => {
    expect(spacedInsertion(text, pos, ins)).toEqual({ from, insert, cursor });
    expect(insertWithSpacing(text, pos, ins)).toBe(result);
  });
});
