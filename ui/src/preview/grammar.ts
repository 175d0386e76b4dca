// The line-level block grammar of Markdown as the preview's scanners need
// it: where lines end (a line feed, a carriage return, or both, as the
// renderer reads them), blank lines, indentation, fences, the HTML blocks
// that blank lines do not end, and the lines that open a container. The cut
// scanner and the code-region scanner read lines through these rules and
// nothing else, so both see the text the way the renderer does.

/** Calls `line` with the start and end of each line of `text` from `from`, up to its line ending; stops when it answers false. */
export function forEachLine(text: string, from: number, line: (start: number, end: number) => boolean | void): void {
  let start = from;
  while (start <= text.length) {
    const end = lineEnd(text, start);
    if (line(start, end) === false) return;
    if (end >= text.length) return;
    start = end + (text.charCodeAt(end) === 13 && text.charCodeAt(end + 1) === 10 ? 2 : 1);
  }
}

/** Where the line that starts at `start` ends: at its carriage return or line feed, or at the text's end. */
export function lineEnd(text: string, start: number): number {
  for (let i = start; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 10 || code === 13) return i;
  }
  return text.length;
}

/** The first line of a text, without its line ending. */
export function firstLine(text: string): string {
  return text.slice(0, lineEnd(text, 0));
}

/** A line of blanks only (spaces and tabs): the renderer's blank line. */
export function isBlank(line: string): boolean {
  return /^[ \t]*$/.test(line);
}

/** The column the line's leading blanks reach (a tab to the next multiple of four) and where its text starts. */
export function indentOf(line: string): { column: number; index: number } {
  let column = 0;
  let index = 0;
  for (; index < line.length; index++) {
    const code = line.charCodeAt(index);
    if (code === 32) column++;
    else if (code === 9) column += 4 - (column % 4);
    else break;
  }
  return { column, index };
}

export interface Fence {
  char: string;
  length: number;
}

/** A fence's opening run at the start of `text` (a backtick fence holds no backtick after it), or null. */
export function fenceOpening(text: string): Fence | null {
  const run = /^(`{3,}(?=[^`]*$)|~{3,})/.exec(text)?.[1];
  return run ? { char: run[0]!, length: run.length } : null;
}

/** True when `text` (the line from its fence's column on, blanks before the run allowed up to `maxIndent`) closes the fence. */
export function closesFence(fence: Fence, text: string, maxIndent = 3): boolean {
  const match = /^([ \t]*)(`{3,}|~{3,})[ \t]*$/.exec(text);
  if (!match || indentOf(match[1]!).column > maxIndent) return false;
  const run = match[2]!;
  return run[0] === fence.char && run.length >= fence.length;
}

/** An HTML block that blank lines do not end: the pattern of its start and of the line that ends it. */
export interface LongHtmlBlock {
  start: RegExp;
  end: RegExp;
}

export const longHtmlBlocks: readonly LongHtmlBlock[] = [
  { start: /^<(?:script|pre|style|textarea)(?:[ \t>]|$)/i, end: /<\/(?:script|pre|style|textarea)>/i },
  { start: /^<!--/, end: /-->/ },
  { start: /^<\?/, end: /\?>/ },
  { start: /^<![A-Za-z]/, end: />/ },
  { start: /^<!\[CDATA\[/, end: /\]\]>/ },
];

/** The long HTML block that `text` (a line's text after its indentation) starts, or null. */
export function longHtmlStart(text: string): LongHtmlBlock | null {
  return longHtmlBlocks.find((block) => block.start.test(text)) ?? null;
}

/** A list item's marker at the start of `text`, followed by a blank or the line's end. */
export const listMarker = /^(?:[-*+]|\d{1,9}[.)])(?=[ \t]|$)/;
/** A line (up to three blanks in) that opens or continues a container: a block quote or a list item. */
export const containerLine = /^[ \t]{0,3}(?:>|(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$))/;
export const thematicBreak = /^(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,}|(?:_[ \t]*){3,})$/;
export const atxHeading = /^#{1,6}(?:[ \t]|$)/;
/** Lines that end a paragraph instead of continuing it lazily (beside fences and HTML blocks). */
export const paragraphBreak = /^(?:>|#{1,6}(?:[ \t]|$)|[-*+][ \t]+\S|1[.)][ \t]+\S|<(?:\/?[A-Za-z]|!|\?))/;

// The rougher view of lines that the link pre-pass takes (./codeRegions):
// fences and blank lines seen through any run of quote marks and list
// markers, without following where each container ends.
const quotes = String.raw`(?:[ \t]*>)*`;
const containers = String.raw`(?:[ \t]*(?:>|[-*+](?=[ \t])|\d{1,9}[.)](?=[ \t])))*[ \t]*`;
/** A line that opens fenced code, through any containers; the fence's marker is group 1. */
export const roughFenceOpen = new RegExp(String.raw`^${containers}(\`{3,}(?=[^\`]*$)|~{3,})`);
/** A line that may close fenced code, through quote marks; its marker is group 1. */
export const roughFenceClose = new RegExp(String.raw`^${quotes}[ \t]*(\`{3,}|~{3,})[ \t]*$`);
export const roughBlankLine = new RegExp(String.raw`^${quotes}[ \t]*$`);
export const roughListItemLine = new RegExp(String.raw`^${quotes}[ \t]*(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)`);
export const roughHeadingLine = new RegExp(String.raw`^${quotes}[ \t]{0,3}#{1,6}(?:[ \t]|$)`);

/** The rough fence a line opens, or null. */
export function roughFenceOf(line: string): Fence | null {
  const run = roughFenceOpen.exec(line)?.[1];
  return run ? { char: run[0]!, length: run.length } : null;
}

/** True when a line closes the rough fence. */
export function roughCloses(fence: Fence, line: string): boolean {
  const run = roughFenceClose.exec(line)?.[1];
  return run !== undefined && run[0] === fence.char && run.length >= fence.length;
}
