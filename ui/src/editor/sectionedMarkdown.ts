// The editor's Markdown syntax tree, parsed in sections that each end with
// a heading at the top level of the text (an ATX heading outside every
// block). Before such a heading every block is closed, so the text after it
// parses alone exactly as it does as part of the whole; the tree is the same
// node for node, with one anonymous node per section around its blocks.
//
// The editor's parser reparses the text from its start up to the view after
// every change, reusing what did not change piece by piece, and builds the
// tree over again, so a key at the end of a long chapter costs what the whole
// chapter holds. Here a change reparses its own section (and the next ones,
// only while the change moved where a section ends); every other section is
// taken whole, so a key costs its section and a step per section.

import { markdown } from "@codemirror/lang-markdown";
import { Language, LanguageSupport } from "@codemirror/language";
import { NodeType, Parser, Tree, TreeFragment, type Input, type PartialParse } from "@lezer/common";

/** A parsed section: where it starts in the text its tree was parsed from, and its tree as the inner parser made it. */
interface Section {
  from: number;
  /** The section's blocks under the inner parser's top node, as a parse of the section alone answers them. */
  tree: Tree;
  /** It ends with a top-level heading line: what follows cannot change it. (The text's last section holds while the text ends there.) */
  closed: boolean;
}

/** The sections of each tree made here, in order, for the next parse to take again. */
const sectionsOf = new WeakMap<Tree, readonly Section[]>();

/** Sections gathered under one anonymous node each, eight to a node, so the tree stays shallow. */
const BRANCHES = 8;

/** Lines that may start a top-level ATX heading; the parse itself tells whether they do. */
const HEADING_LINE = /^#{1,6}(?:[ \t]|$)/m;

/** How much text a search reads at a time. */
const READ_AHEAD = 4096;

/** The end of the line at `pos` with its line break (the text's end for its last line). */
function lineEnd(input: Input, pos: number): number {
  for (let at = pos; at < input.length; at += READ_AHEAD) {
    const newline = input.read(at, Math.min(input.length, at + READ_AHEAD)).indexOf("\n");
    if (newline >= 0) return at + newline + 1;
  }
  return input.length;
}

/** The start of the first line at or after `pos` (a line start) that may be a heading, or -1. */
function nextHeadingLine(input: Input, pos: number): number {
  for (let at = pos; at < input.length; ) {
    const end = Math.min(input.length, at + READ_AHEAD);
    const text = input.read(at, end);
    // Whole lines only, so that every line start and end in the text is one.
    const whole = end === input.length ? text.length : text.lastIndexOf("\n") + 1;
    if (whole === 0) {
      // A line longer than a read: its start tells.
      if (HEADING_LINE.exec(text)?.index === 0) return at;
      at = lineEnd(input, at);
      continue;
    }
    const found = HEADING_LINE.exec(text.slice(0, whole));
    if (found) return at + found.index;
    at += whole;
  }
  return -1;
}

/** The end of the line of the first top-level ATX heading of a section's tree (whose positions count from `from`), or -1. */
function firstHeadingEnd(tree: Tree, from: number, input: Input): number {
  for (let child = tree.topNode.firstChild; child; child = child.nextSibling) {
    if (child.name.startsWith("ATXHeading")) return lineEnd(input, from + child.from);
  }
  return -1;
}

/** The old sections that a fragment carries over whole, by where they start in the new text. */
function reusable(fragments: readonly TreeFragment[], length: number): Map<number, Section> {
  const found = new Map<number, Section>();
  for (const fragment of fragments) {
    const sections = sectionsOf.get(fragment.tree);
    if (!sections) continue;
    for (const section of sections) {
      const from = section.from - fragment.offset;
      const to = from + section.tree.length;
      if (from < fragment.from || to > fragment.to) continue;
      // A section the text's end closed is closed only while the text still ends there.
      if (section.closed || to === length) found.set(from, section);
    }
  }
  return found;
}

/** The parts of old sections that the fragments keep, as fragments for the inner parser, in order. */
function innerFragments(fragments: readonly TreeFragment[]): TreeFragment[] {
  const result: TreeFragment[] = [];
  for (const fragment of fragments) {
    const sections = sectionsOf.get(fragment.tree);
    if (!sections) continue;
    for (const section of sections) {
      const from = Math.max(fragment.from, section.from - fragment.offset);
      const to = Math.min(fragment.to, section.from + section.tree.length - fragment.offset);
      if (from >= to) continue;
      const offset = fragment.offset - section.from;
      result.push(new TreeFragment(from, to, section.tree, offset, fragment.openStart || from > fragment.from, fragment.openEnd || to < fragment.to));
    }
  }
  return result.sort((a, b) => a.from - b.from);
}

/** The sections as one tree under the inner parser's top node type, grouped into anonymous nodes. */
function sectionTree(type: NodeType, sections: readonly Section[], length: number): Tree {
  let nodes: Tree[] = sections.map(({ tree }) => new Tree(NodeType.none, tree.children, tree.positions, tree.length));
  let starts = sections.map(({ from }) => from);
  while (nodes.length > BRANCHES) {
    const grouped: Tree[] = [];
    const groupStarts: number[] = [];
    const size = Math.ceil(nodes.length / BRANCHES);
    for (let first = 0; first < nodes.length; first += size) {
      const last = Math.min(nodes.length, first + size) - 1;
      const start = starts[first]!;
      const end = starts[last]! + nodes[last]!.length;
      grouped.push(new Tree(NodeType.none, nodes.slice(first, last + 1), starts.slice(first, last + 1).map((at) => at - start), end - start));
      groupStarts.push(start);
    }
    nodes = grouped;
    starts = groupStarts;
  }
  return new Tree(type, nodes, starts, length);
}

/** One section being parsed: the inner parse of the text from `from` to `to`. */
interface Attempt {
  from: number;
  to: number;
  parse: PartialParse;
}

class SectionedParse implements PartialParse {
  private readonly sections: Section[] = [];
  private readonly old: Map<number, Section>;
  private readonly kept: TreeFragment[];
  private attempt: Attempt | null = null;
  private position = 0;
  private stopped: number | null = null;
  private topType: NodeType | null = null;

  constructor(
    private readonly inner: Parser,
    private readonly emptyType: () => NodeType,
    private readonly input: Input,
    fragments: readonly TreeFragment[],
  ) {
    this.old = reusable(fragments, input.length);
    this.kept = innerFragments(fragments);
  }

  get parsedPos(): number {
    return this.attempt ? Math.max(this.position, this.attempt.parse.parsedPos) : this.position;
  }

  get stoppedAt(): number | null {
    return this.stopped;
  }

  stopAt(pos: number): void {
    this.stopped = pos;
    if (this.attempt && pos < this.attempt.to) this.attempt.parse.stopAt(Math.max(pos, this.attempt.from));
  }

  advance(): Tree | null {
    if (this.attempt) return this.step(this.attempt);
    // Sections that did not change come over whole, as many as there are in a row.
    for (let section = this.old.get(this.position); section && !this.done(); section = this.old.get(this.position)) {
      this.sections.push({ from: this.position, tree: section.tree, closed: section.closed });
      this.position += section.tree.length;
    }
    if (this.done()) return this.finish();
    this.attempt = this.start(this.position, this.sectionEnd(this.position));
    return null;
  }

  private done(): boolean {
    return this.position >= this.input.length || (this.stopped !== null && this.position >= this.stopped);
  }

  /** Where a section from `from` ends if the next line that may be a heading is one: just after that line. */
  private sectionEnd(from: number): number {
    const heading = nextHeadingLine(this.input, from);
    return heading < 0 ? this.input.length : lineEnd(this.input, heading);
  }

  private start(from: number, to: number): Attempt {
    // What old sections keep of this stretch, for the inner parser to take again.
    const kept = this.kept.filter((fragment) => fragment.to > from && fragment.from < to);
    const parse = this.inner.startParse(this.input, kept, [{ from, to }]);
    if (this.stopped !== null && this.stopped < to) parse.stopAt(Math.max(this.stopped, from));
    return { from, to, parse };
  }

  private step(attempt: Attempt): Tree | null {
    const tree = attempt.parse.advance();
    if (!tree) return null;
    this.attempt = null;
    this.topType ??= tree.type;
    const { from, to } = attempt;
    const cut = attempt.parse.stoppedAt !== null && attempt.parse.stoppedAt < to;
    if (to === this.input.length || cut) {
      // Text added at the end, or the rest of a cut one, may still change it.
      this.keep(from, tree, false);
      return null;
    }
    const heading = firstHeadingEnd(tree, from, this.input);
    if (heading === to) {
      this.keep(from, tree, true);
    } else if (heading > from && heading < to) {
      // A heading earlier than the line that was tried closes the section; it parses again to end there.
      this.attempt = this.start(from, heading);
    } else {
      // The line tried was inside a block (a fenced block, an HTML block): try twice as far.
      this.attempt = this.start(from, this.sectionEnd(Math.min(this.input.length, lineEnd(this.input, from + 2 * (to - from)))));
    }
    return null;
  }

  private keep(from: number, tree: Tree, closed: boolean): void {
    this.sections.push({ from, tree, closed });
    this.position = from + tree.length;
  }

  private finish(): Tree {
    const type = this.topType ?? this.sections[0]?.tree.type ?? this.emptyType();
    const tree = sectionTree(type, this.sections, this.position);
    sectionsOf.set(tree, this.sections);
    return tree;
  }
}

/** The inner parser's trees, cut into sections at top-level headings (see above). */
export class SectionedParser extends Parser {
  private topType: NodeType | null = null;

  constructor(private readonly inner: Parser) {
    super();
  }

  /** The inner parser's top node type, from the tree of an empty text. */
  private readonly emptyType = (): NodeType => (this.topType ??= this.inner.parse("").type);

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    // Only the whole text is cut; any other range is the inner parser's own.
    const whole = ranges.length === 1 && ranges[0]!.from === 0 && ranges[0]!.to === input.length;
    if (!whole || input.length === 0) return this.inner.startParse(input, fragments, ranges);
    return new SectionedParse(this.inner, this.emptyType, input, fragments);
  }
}

/** Markdown for the editor: `markdown()` with its tree parsed in sections. */
export function sectionedMarkdown(): LanguageSupport {
  const support = markdown();
  const { language } = support;
  return new LanguageSupport(new Language(language.data, new SectionedParser(language.parser), [], language.name), support.support);
}
