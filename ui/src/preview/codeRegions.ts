// Where a note's text is code: fenced code blocks and inline code spans. The
// link pre-pass leaves these alone, so code shows exactly what was written.
// A light line scanner, not a full parser: it knows block quotes, list
// markers, blank lines and headings well enough (./grammar) to pair fences
// and backtick runs the way the renderer does in ordinary notes.

import { forEachLine, roughBlankLine, roughCloses, roughFenceOf, roughHeadingLine, roughListItemLine, type Fence } from "./grammar";

/** A half-open range of UTF-16 offsets. */
export type TextRange = readonly [start: number, end: number];

interface OpenFence {
  start: number;
  fence: Fence;
}

interface BacktickRun {
  start: number;
  length: number;
  /** Preceded by an odd number of backslashes: its first backtick is literal when it would open a span. */
  escaped: boolean;
}

function backtickRuns(text: string, start: number, end: number): BacktickRun[] {
  const runs: BacktickRun[] = [];
  let i = text.indexOf("`", start);
  while (i >= 0 && i < end) {
    let runEnd = i;
    while (runEnd < end && text[runEnd] === "`") runEnd++;
    let slashes = 0;
    while (i - slashes - 1 >= start && text[i - slashes - 1] === "\\") slashes++;
    runs.push({ start: i, length: runEnd - i, escaped: slashes % 2 === 1 });
    i = text.indexOf("`", runEnd);
  }
  return runs;
}

/** Code spans of one block: a run of n backticks up to the next run of exactly n. */
function codeSpans(text: string, start: number, end: number, out: TextRange[]): void {
  const runs = backtickRuns(text, start, end);
  const byLength = new Map<number, number[]>();
  runs.forEach((run, index) => {
    const list = byLength.get(run.length);
    if (list) list.push(index);
    else byLength.set(run.length, [index]);
  });
  const cursors = new Map<number, number>();
  let k = 0;
  while (k < runs.length) {
    const run = runs[k]!;
    const openLength = run.escaped ? run.length - 1 : run.length;
    const closers = byLength.get(openLength) ?? [];
    let c = cursors.get(openLength) ?? 0;
    while (c < closers.length && closers[c]! <= k) c++;
    cursors.set(openLength, c);
    const closer = closers[c];
    if (openLength === 0 || closer === undefined) {
      k++;
      continue;
    }
    const close = runs[closer]!;
    out.push([run.start + run.length - openLength, close.start + close.length]);
    k = closer + 1;
  }
}

/** The code regions of a text, in text order and not overlapping. */
export function codeRegions(text: string): TextRange[] {
  const regions: TextRange[] = [];
  let open: OpenFence | null = null;
  let blockStart: number | null = null;
  const endBlock = (end: number) => {
    if (blockStart !== null) codeSpans(text, blockStart, end, regions);
    blockStart = null;
  };

  forEachLine(text, 0, (lineStart, lineEnd) => {
    const line = text.slice(lineStart, lineEnd);
    if (open) {
      if (roughCloses(open.fence, line)) {
        regions.push([open.start, lineEnd]);
        open = null;
      }
      return;
    }
    const fence = roughFenceOf(line);
    if (fence) {
      endBlock(lineStart);
      open = { start: lineStart, fence };
    } else if (roughBlankLine.test(line)) {
      endBlock(lineStart);
    } else if (roughHeadingLine.test(line)) {
      endBlock(lineStart);
      codeSpans(text, lineStart, lineEnd, regions);
    } else {
      if (roughListItemLine.test(line)) endBlock(lineStart);
      blockStart ??= lineStart;
    }
  });
  // An unclosed fence runs to the end of the text, as the renderer shows it.
  if (open) regions.push([(open as OpenFence).start, text.length]);
  else endBlock(text.length);
  return regions;
}

/** True when some region is cut by the range's ends: it starts before or ends after it while overlapping it. */
export function crossesRegion(regions: readonly TextRange[], start: number, end: number): boolean {
  let low = 0;
  let high = regions.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (regions[mid]![1] <= start) low = mid + 1;
    else high = mid;
  }
  for (let i = low; i < regions.length; i++) {
    const [regionStart, regionEnd] = regions[i]!;
    if (regionStart >= end) return false;
    if (regionStart < start || regionEnd > end) return true;
  }
  return false;
}
