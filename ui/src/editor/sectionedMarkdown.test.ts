import { markdown } from "@codemirror/lang-markdown";
import { ensureSyntaxTree, Language } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { Parser, Tree, TreeFragment, type Input, type PartialParse } from "@lezer/common";
import { SectionedParser, sectionedMarkdown } from "./sectionedMarkdown";

const plain = markdown().language.parser;

/** Every named node of a tree (nested trees too) with its range, in order. */
function nodes(tree: Tree): string[] {
  const out: string[] = [];
  tree.iterate({ enter: (node) => void out.push(`${node.name} ${node.from}-${node.to}`) });
  return out;
}

/** The editor's tree of the state's whole text. */
function editorTree(state: EditorState): Tree {
  const tree = ensureSyntaxTree(state, state.doc.length, 1e9);
  if (!tree) throw new Error("no tree");
  return tree;
}

function randomFrom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

/** Lines of Markdown that start, end or sit inside blocks that a heading line may hide in. */
const PIECES = [
  "# Title", "## Part", "### Sub", "###### Deep", "#", "## ", "   ## indented three", "    # indented code", "\t# tab",
  "#tag is no heading", "Some prose with *emphasis* and `code`.", "more prose", "===", "---", "***",
  "```", "```js", "~~~", "# comment in a fence?", "> # quoted heading", "> quoted text", ">",
  "- item", "- # heading in an item", "  - nested", "1. first", "   continued", "",
  "<div>", "# inside html?", "</div>", "<!--", "-->", "<pre>", "</pre>", "<?php", "?>",
  "[label]: /somewhere \"title\"", "[^note]: a footnote", "| a | b |", "| --- | --- |", "<https://example.org>",
];

function randomDocument(random: () => number, lines: number): string {
  return Array.from({ length: lines }, () => PIECES[Math.floor(random() * PIECES.length)]).join("\n");
}

const EDITS = ["x", " ", "\n", "#", "# ", "\n## New\n", "```", "\n```\n", "<!--", "-->", "> ", "- ", "\n\n", "====", "<div>\n"];

/** A random edit of the text: an insertion of a snippet or a piece, or a deletion. */
function randomEdit(random: () => number, length: number): { from: number; to: number; insert: string } {
  const from = Math.floor(random() * (length + 1));
  if (random() < 0.3 && length > 0) return { from, to: Math.min(length, from + 1 + Math.floor(random() * 40)), insert: "" };
  const insert = random() < 0.7 ? EDITS[Math.floor(random() * EDITS.length)]! : `\n${PIECES[Math.floor(random() * PIECES.length)]}\n`;
  return { from, to: from, insert };
}

describe("the sectioned Markdown parser", () => {
  it("gives the tree of one whole parse, after every random edit of random documents", () => {
    const language = sectionedMarkdown().language;
    for (let seed = 1; seed <= 150; seed++) {
      const random = randomFrom(seed);
      let state = EditorState.create({ doc: randomDocument(random, 40 + Math.floor(random() * 400)), extensions: language });
      expect(nodes(editorTree(state)), `document ${seed}`).toEqual(nodes(plain.parse(state.doc.toString())));
      for (let step = 0; step < 12; step++) {
        state = state.update({ changes: randomEdit(random, state.doc.length) }).state;
        // Every other step the tree is read only after a few more edits, as the view reads it.
        if (step % 2 === 1) continue;
        const text = state.doc.toString();
        expect(nodes(editorTree(state)), `document ${seed}, edit ${step}: ${JSON.stringify(text)}`).toEqual(nodes(plain.parse(text)));
      }
    }
  });

  it("gives the same tree when a parse stops early and the next one goes on from it", () => {
    const parser = new SectionedParser(plain);
    for (let seed = 1; seed <= 100; seed++) {
      const random = randomFrom(seed * 7919);
      let text = randomDocument(random, 100 + Math.floor(random() * 200));
      let fragments: readonly TreeFragment[] = [];
      for (let step = 0; step < 8; step++) {
        const parse = parser.startParse(text, fragments);
        const stop = Math.floor(random() * text.length);
        parse.stopAt(stop);
        let partial: Tree | null = null;
        while (!(partial = parse.advance()));
        expect(partial.length).toBeGreaterThanOrEqual(Math.min(stop, text.length));
        fragments = TreeFragment.addTree(partial, fragments, true);
        const whole = parser.parse(text, fragments);
        expect(nodes(whole), `document ${seed}, step ${step}`).toEqual(nodes(plain.parse(text)));
        fragments = TreeFragment.addTree(whole, fragments);
        const edit = randomEdit(random, text.length);
        text = text.slice(0, edit.from) + edit.insert + text.slice(edit.to);
        fragments = TreeFragment.applyChanges(fragments, [{ fromA: edit.from, toA: edit.to, fromB: edit.from, toB: edit.from + edit.insert.length }]);
      }
    }
  });

  it("parses again only the section of a key, wherever it is in a long text", () => {
    let parsed = 0;
    // The inner parser, counting the text each parse is given.
    const counting = new (class extends Parser {
      createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
        for (const { from, to } of ranges) parsed += to - from;
        return plain.startParse(input, fragments, ranges);
      }
    })();
    const language = new Language(markdown().language.data, new SectionedParser(counting), [], "markdown");
    const section = (n: number) =>
      `## ${n}. A part\n\nProse of the part, with *emphasis* and a [link](https://example.org/${n}).\n\n- a list\n- with\n\n\`\`\`\n# not a heading\n\`\`\`\n`;
    const text = Array.from({ length: 4000 }, (_, n) => section(n)).join("\n");
    let state = EditorState.create({ doc: text, extensions: language });
    editorTree(state);
    for (const at of [40, Math.floor(text.length / 2), text.length - 40]) {
      parsed = 0;
      state = state.update({ changes: { from: at, insert: "x" } }).state;
      const tree = editorTree(state);
      // A fenced line that looks like a heading makes the section try once or twice more.
      expect(parsed, `a key at ${at} of ${text.length}`).toBeLessThan(8 * section(0).length);
      expect(tree.length).toBe(state.doc.length);
    }
  });
});
