import { markdown } from "@codemirror/lang-markdown";
import type { Tree } from "@lezer/common";
import { highlightTree } from "@lezer/highlight";
import { SectionedParser } from "./sectionedMarkdown";
import { editorHighlightStyle, markupClasses } from "./theme";
import { treeAround } from "./viewportHighlighting";

const highlighters = [editorHighlightStyle, markupClasses];
const plain = markdown().language.parser;

function styled(tree: Tree, from: number, to: number): string[] {
  const spans: string[] = [];
  highlightTree(tree, highlighters, (start, end, style) => void spans.push(`${start}-${end} ${style}`), from, to);
  return spans;
}

const TEXT = Array.from(
  { length: 60 },
  (_, n) =>
    `## ${n}. Part\n\nProse with **strong**, _soft_ and \`code\`, a [link](https://a.example/${n}) and <!-- a note -->.\n` +
    `> quoted *words*\n\n- [ ] a task\n- item\n\n\`\`\`js\nlet x = ${n};\n\`\`\`\n\n    indented code\n\n[ref]: /somewhere "Title"\n`,
).join("\n");

describe("highlighting around the view", () => {
  it.each([
    ["one whole parse", plain.parse(TEXT)],
    ["the sectioned parse", new SectionedParser(plain).parse(TEXT)],
  ])("styles every range as the whole tree does (%s)", (_, tree) => {
    for (let from = 0; from < TEXT.length; from += 137) {
      for (const size of [1, 40, 900, 5000]) {
        const to = Math.min(TEXT.length, from + size);
        expect(styled(treeAround(tree, from, to), from, to), `${from}-${to}`).toEqual(styled(tree, from, to));
      }
    }
  });
});
