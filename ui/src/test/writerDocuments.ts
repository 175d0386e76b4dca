// Seeded documents of the kind writers keep, and edits of the kind they make,
// for tests that hold a fast path to the simple one: headings, prose with
// emphasis, code, links of every kind and footnote calls, nested quotes and
// lists with code inside, tables, tasks, raw HTML blocks, footnotes and
// links by reference defined near, far, twice, never and inside containers,
// front matter, CJK text, lone carriage returns. The same seed always gives
// the same document and the same edits.

/** A small deterministic generator (mulberry32). */
export function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
}

export interface Draw {
  random: () => number;
  /** A whole number from 0 to `n` - 1. */
  below(n: number): number;
  pick<T>(items: readonly T[]): T;
  chance(p: number): boolean;
}

export function draw(seed: number): Draw {
  const random = seeded(seed);
  const below = (n: number) => Math.floor(random() * n);
  return { random, below, pick: (items) => items[below(items.length)]!, chance: (p) => random() < p };
}

const WORDS = "the harbour light fell across quay while old ferry waited gulls circled lower she wrote it down ledger before ink dried".split(" ");
const CJK = ["港口的灯光", "她把一切写在账本边上", "渡船在码头等待", "海鸥越飞越低", "東京の夜", "바다"];
/** Labels shared by calls and definitions, so that they meet, in case and blanks that differ. */
const LINK_LABELS = ["guide", "The Guide", "the  guide", "map", "records-1", "Ünïcode", "地图"];
const NOTE_LABELS = ["1", "2", "note", "Note", "long", "h", "脚注"];

function words(d: Draw, count: number): string {
  return Array.from({ length: count }, () => (d.chance(0.08) ? d.pick(CJK) : d.pick(WORDS))).join(" ");
}

function inline(d: Draw): string {
  const choices = [
    () => `**${words(d, 2)}**`,
    () => `_${words(d, 2)}_`,
    () => `~~${words(d, 1)}~~`,
    () => `\`${d.pick(WORDS)}()\``,
    () => `[${words(d, 2)}](https://example.com/${d.pick(WORDS)})`,
    () => `[${words(d, 1)}][${d.pick(LINK_LABELS)}]`,
    () => `[${d.pick(LINK_LABELS)}]`,
    () => `[${words(d, 1)}][]`,
    () => `[^${d.pick(NOTE_LABELS)}]`,
    () => `[[${d.pick(["Plans", "People/Ann", "Place 3"])}${d.chance(0.5) ? "|Ann" : ""}]]`,
    () => `![[${d.pick(["pic.png", "harbour.jpg|300"])}]]`,
    () => `![${words(d, 1)}](images/${d.pick(WORDS)}.png${d.chance(0.3) ? ' "a title"' : ""})`,
    () => `![view][${d.pick(LINK_LABELS)}]`,
    () => "https://example.org/page",
    () => `<b>${words(d, 1)}</b>`,
    () => "ratio [x]: 3",
    () => "\\[escaped]",
  ];
  return d.pick(choices)();
}

function sentence(d: Draw): string {
  const parts = [words(d, 3 + d.below(6))];
  for (let n = d.below(3); n > 0; n--) parts.push(inline(d), words(d, 1 + d.below(4)));
  return `${parts.join(" ")}.`;
}

const paragraph = (d: Draw) => Array.from({ length: 1 + d.below(3) }, () => sentence(d)).join(d.chance(0.3) ? "\n" : " ");

function fence(d: Draw, indent = ""): string {
  const marker = d.pick(["```", "~~~", "````"]);
  const lines = [`${marker}${d.pick(["", "js", "python"])}`, "if row[0]:", d.chance(0.3) ? "" : "    pass", d.chance(0.3) ? "[fenced]: https://example.com/f" : "x = 1"];
  if (d.chance(0.25)) lines.push("", "after a blank line");
  if (!d.chance(0.1)) lines.push(marker);
  return lines.map((line) => (line ? indent + line : line)).join("\n");
}

function list(d: Draw, depth = 0): string {
  const ordered = d.chance(0.35);
  const indent = "  ".repeat(depth);
  const items: string[] = [];
  for (let n = 0; n < 1 + d.below(4); n++) {
    const marker = ordered ? `${n + 1}.` : d.pick(["-", "*", "+"]);
    const pad = " ".repeat(marker.length + 1);
    const task = d.chance(0.3) ? `[${d.pick([" ", "x", "X"])}] ` : "";
    let item = `${indent}${marker} ${task}${d.chance(0.05) ? "" : sentence(d)}`;
    if (d.chance(0.2)) item += `\n\n${fence(d, indent + pad)}`;
    if (d.chance(0.15) && depth < 2) item += `\n${list(d, depth + 1)}`;
    if (d.chance(0.1)) item += `\n\n${indent}${pad}[^${d.pick(NOTE_LABELS)}]: ${words(d, 3)}`;
    if (d.chance(0.1)) item += `\n${indent}${pad}[${d.pick(LINK_LABELS)}]: https://example.com/in-list`;
    items.push(item);
  }
  return items.join(d.chance(0.3) ? "\n\n" : "\n");
}

function quote(d: Draw, depth = 0): string {
  const inner = [paragraph(d)];
  if (d.chance(0.3)) inner.push(list(d));
  if (d.chance(0.2)) inner.push(fence(d));
  if (d.chance(0.2)) inner.push(`[${d.pick(LINK_LABELS)}]: https://example.com/quoted`);
  if (d.chance(0.2) && depth < 2) inner.push(quote(d, depth + 1));
  return inner
    .join("\n\n")
    .split("\n")
    .map((line) => `>${line ? " " : ""}${line}`)
    .join("\n");
}

function table(d: Draw): string {
  const rows = ["| Name | Place | Note |", "| --- | :-: | ---: |"];
  for (let n = 0; n < 1 + d.below(5); n++) rows.push(`| ${words(d, 1)} | ${d.chance(0.3) ? inline(d) : words(d, 2)} | ${n} |`);
  return rows.join("\n");
}

function footnoteDefinition(d: Draw): string {
  const label = d.pick(NOTE_LABELS);
  const lines = [`[^${label}]: ${sentence(d)}`];
  if (d.chance(0.3)) lines.push("", `    ${sentence(d)}`);
  if (d.chance(0.15)) lines.push("", "    - [ ] a task in the note");
  if (d.chance(0.15)) lines.push("", `    [${d.pick(LINK_LABELS)}]: https://example.com/in-note`);
  if (d.chance(0.1)) lines.push("", `    [^${d.pick(NOTE_LABELS)}]: nested note`);
  return lines.join("\n");
}

const linkDefinition = (d: Draw) =>
  `[${d.pick(LINK_LABELS)}]: https://example.com/${d.pick(WORDS)}${d.chance(0.4) ? ` "${words(d, 2)}"` : ""}`;

function html(d: Draw): string {
  return d.pick([
    () => `<details>\n<summary>${words(d, 2)}</summary>\n\n${paragraph(d)}\n\n</details>`,
    () => `<div class="note">\n${words(d, 3)}\n</div>`,
    () => `<!-- ${words(d, 2)}\n\n${words(d, 2)} -->`,
    () => `<pre>\n${words(d, 2)}\n\n${words(d, 2)}\n</pre>`,
    () => `<v>\n\`\`\`\n\n\`\`\`\n\n:`,
  ])();
}

const heading = (d: Draw) => (d.chance(0.8) ? `${"#".repeat(1 + d.below(4))} ${words(d, 3)}` : `${words(d, 3)}\n${d.pick(["===", "---"])}`);

function block(d: Draw): string {
  const kinds: [number, () => string][] = [
    [6, () => paragraph(d)],
    [2, () => heading(d)],
    [2, () => list(d)],
    [1, () => quote(d)],
    [1, () => table(d)],
    [1, () => fence(d)],
    [1, () => `    ${words(d, 3)}\n\n    ${d.chance(0.5) ? "[^1]" : words(d, 2)}`],
    [1, () => html(d)],
    [1, () => footnoteDefinition(d)],
    [1, () => linkDefinition(d)],
    [1, () => d.pick(["***", "---", "___"])],
  ];
  let roll = d.below(kinds.reduce((sum, [weight]) => sum + weight, 0));
  for (const [weight, make] of kinds) {
    if (roll < weight) return make();
    roll -= weight;
  }
  return paragraph(d);
}

/** A body of about `size` characters. */
export function writerDocument(d: Draw, size: number): string {
  const blocks: string[] = [];
  if (d.chance(0.1)) blocks.push(`---\ntitle: ${words(d, 2)}\ntags: [a, b]\n---`);
  let length = 0;
  while (length < size) {
    const next = block(d);
    blocks.push(next);
    length += next.length + 2;
  }
  let text = blocks.join(d.chance(0.1) ? "\n\n\n" : "\n\n");
  // Lone carriage returns, which reading keeps, and one before a line feed now and then.
  if (d.chance(0.2)) text = text.replace(/\n/g, (match) => (d.chance(0.05) ? "\r" : d.chance(0.02) ? "\r\n" : match));
  if (d.chance(0.1)) text = text.replace(/^ {4}/gm, "\t");
  return d.chance(0.2) ? `${text}\n` : text;
}

/** One edit: the body after it. */
export type Edit = (body: string) => string;

const snippets = ["```", "~~~", "\n\n```\n", "[^1]", "[^note]", "\n\n[^1]: a note\n\n", "\n\n[guide]: https://example.com/new\n\n", "[guide]", "\n\n- ", "> ", "\n\n", "\r", "|", "<!--", "-->", "**", "[[", "]]", "\n    ", "-\n\n-"];

/** A random edit of a body: a letter typed or taken away, a line that opens or closes a fence, a definition or a call added or removed, a block moved. */
export function randomEdit(d: Draw): Edit {
  const at = (body: string) => d.below(body.length + 1);
  const choices: Edit[] = [
    (body) => {
      const i = at(body);
      return body.slice(0, i) + d.pick(["a", " ", "x", "\n", "港"]) + body.slice(i);
    },
    (body) => {
      const i = at(body);
      return body.slice(0, i) + body.slice(i + 1 + d.below(3));
    },
    (body) => {
      const i = at(body);
      return body.slice(0, i) + d.pick(snippets) + body.slice(i);
    },
    (body) => {
      const lines = body.split("\n");
      lines.splice(d.below(lines.length + 1), 0, d.pick(["```", "[^1]: added", "[guide]: https://example.com/added", "", "- [ ] task", "| a | b |"]));
      return lines.join("\n");
    },
    (body) => {
      const lines = body.split("\n");
      lines.splice(d.below(lines.length), 1);
      return lines.join("\n");
    },
    (body) => {
      const blocks = body.split("\n\n");
      if (blocks.length < 2) return body;
      const [moved] = blocks.splice(d.below(blocks.length), 1);
      blocks.splice(d.below(blocks.length + 1), 0, moved!);
      return blocks.join("\n\n");
    },
    (body) => {
      const i = at(body);
      let text = "";
      for (let n = 0; n < 3 + d.below(10); n++) text += d.pick(WORDS) + " ";
      return body.slice(0, i) + text + body.slice(i);
    },
  ];
  return d.pick(choices);
}
