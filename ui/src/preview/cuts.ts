// Where a note's body can be cut into pieces that render on their own
// exactly as they render inside the whole body. A long note's preview then
// parses again only the pieces an edit touched.
//
// A cut goes before a line that starts at the left margin after a blank
// line, when nothing open above it can reach past it. Such a line ends every
// container (list item, block quote, footnote) and whatever they hold; what
// can still reach past it is fenced code or an HTML block that runs across
// blank lines at the top level, or a vault link or image that the link
// pre-pass would read across the cut. Whether a fence indented by one to
// three blanks belongs to a list item above it follows from the item's
// content column. These are proposals: the renderer checks each cut (the
// line after it must begin a block of its own), and a piece whose cut does
// not hold is joined with the next (`Joined`). Definitions (links by label,
// footnotes) are no concern here: the preview hands each piece the
// definitions it refers to.

import {
  atxHeading,
  closesFence,
  containerLine,
  fenceOpening,
  forEachLine,
  indentOf,
  isBlank,
  listMarker,
  longHtmlStart,
  paragraphBreak,
  roughCloses,
  roughFenceOf,
  thematicBreak,
  type Fence,
} from "./grammar";
import { commonPrefix, commonSuffix } from "./commonText";

/** How long pieces grow: a piece ends only where the body can be cut. */
export interface PieceSize {
  /** No piece ends before it is this long... */
  min: number;
  /** ...and one this long ends at the next cut, whatever the line there. */
  max: number;
}

export const PIECE_SIZE: PieceSize = { min: 512, max: 2048 };

export interface BodyPiece {
  /** Offset of the piece in the body. */
  start: number;
  text: string;
}

/** True for the text of a piece that must not end where it ends: the renderer found its cut does not hold. */
export type Joined = (pieceText: string) => boolean;

/** An image address that ends the line, or whose title in double quotes runs on (links alike, to be safe). */
const imageOpen = /\]\([^)\s]+(\s*|\s+"[^"]*)$/;

/** Fenced code or an HTML block inside a list item whose content starts at `column`. */
interface ItemBlock {
  column: number;
  fence: Fence | null;
  htmlEnd: RegExp | null;
}

/** Line scanner state: what is open above the line being looked at. */
class CutScanner {
  /** Fenced code at the left margin, as the renderer sees it. */
  private fence: Fence | null = null;
  /** Fenced code as the link pre-pass sees it (it knows containers only roughly). */
  private prepassFence: Fence | null = null;
  private htmlEnd: RegExp | null = null;
  /** Content columns of the list items open since the last cut, innermost last. */
  private items: number[] = [];
  private itemBlock: ItemBlock | null = null;
  /** The last line continued or began a paragraph, which a next line may continue lazily. */
  private paragraph = false;
  /** A bracket opened since the last cut that no later bracket closed. */
  private openBracket = false;
  /** An image of the pre-pass that may go on over the next lines: after its address, or in its title. */
  private image: "address" | "title" | null = null;
  private previousBlank: boolean;
  private content: boolean;

  /** A scanner from the body's start, or from a cut, where everything above has ended. */
  constructor(atCut: boolean) {
    this.previousBlank = atCut;
    this.content = atCut;
  }

  /** True when the body can be cut before this line; then looks at the line. */
  cutBefore(line: string): boolean {
    const blank = isBlank(line);
    const cut =
      this.previousBlank &&
      this.content &&
      !blank &&
      this.fence === null &&
      this.prepassFence === null &&
      this.htmlEnd === null &&
      !this.openBracket &&
      this.image === null &&
      !/^[ \t\uFEFF]/.test(line) &&
      !containerLine.test(line);
    // Everything has ended where a cut could go, whether or not a piece ends there.
    if (cut) {
      this.items = [];
      this.itemBlock = null;
    }
    this.look(line, blank);
    return cut;
  }

  private look(line: string, blank: boolean): void {
    this.previousBlank = blank;
    if (!blank) this.content = true;
    this.lookPrepass(line, blank);
    if (this.fence) {
      if (closesFence(this.fence, line)) this.fence = null;
      return;
    }
    if (this.htmlEnd) {
      if (this.htmlEnd.test(line)) this.htmlEnd = null;
      return;
    }
    if (blank) {
      this.paragraph = false;
      return;
    }
    const { column, index } = indentOf(line);
    const rest = line.slice(index);
    if (this.itemBlock) {
      if (column >= this.itemBlock.column) {
        this.lookInItemBlock(this.itemBlock, column - this.itemBlock.column, rest);
        return;
      }
      // A line left of the item's content ends the item and what it holds.
      this.itemBlock = null;
    }
    const innermost = this.items.at(-1) ?? 0;
    if (this.paragraph && column < innermost && !this.interrupts(rest)) return;
    while ((this.items.at(-1) ?? 0) > column) this.items.pop();
    this.lookBlock(column, rest);
  }

  private lookInItemBlock(block: ItemBlock, relative: number, rest: string): void {
    const ended = block.fence ? relative <= 3 && closesFence(block.fence, rest, 0) : block.htmlEnd!.test(rest);
    if (ended) this.itemBlock = null;
  }

  private interrupts(rest: string): boolean {
    return paragraphBreak.test(rest) || fenceOpening(rest) !== null || thematicBreak.test(rest);
  }

  /** A line that belongs to the innermost open item (or to no item) at `column`. */
  private lookBlock(column: number, rest: string): void {
    for (;;) {
      const base = this.items.at(-1) ?? 0;
      // Indented code, or a paragraph's continuation.
      if (column - base >= 4) return;
      if (rest.startsWith(">")) {
        this.paragraph = /[^>\s]/.test(rest);
        return;
      }
      if (thematicBreak.test(rest) || atxHeading.test(rest)) {
        this.paragraph = false;
        return;
      }
      const marker = listMarker.exec(rest)?.[0];
      if (marker) {
        const after = rest.slice(marker.length);
        const { column: gap, index } = indentOf(after);
        const content = after.slice(index);
        // Content five or more columns after the marker is indented code one column in.
        this.items.push(column + marker.length + (content === "" || gap > 4 ? 1 : gap));
        if (content === "") {
          this.paragraph = false;
          return;
        }
        column += marker.length + gap;
        rest = content;
        continue;
      }
      this.openBlock(base, rest);
      return;
    }
  }

  private openBlock(base: number, rest: string): void {
    this.paragraph = false;
    const fence = fenceOpening(rest);
    const html = fence ? null : longHtmlStart(rest);
    const htmlEnd = html && !html.end.test(rest) ? html.end : null;
    if (fence || htmlEnd) {
      if (this.items.length > 0) this.itemBlock = { column: base, fence, htmlEnd };
      else if (fence) this.fence = fence;
      else this.htmlEnd = htmlEnd;
      return;
    }
    this.paragraph = !html;
  }

  private lookPrepass(line: string, blank: boolean): void {
    const open = line.lastIndexOf("[");
    const close = line.lastIndexOf("]");
    if (open !== close) this.openBracket = open > close;
    this.lookImage(line, blank);
    if (this.prepassFence) {
      if (roughCloses(this.prepassFence, line)) this.prepassFence = null;
      return;
    }
    this.prepassFence = roughFenceOf(line);
  }

  /** Follows an image address that blanks, line breaks and a title in double quotes may follow. */
  private lookImage(line: string, blank: boolean): void {
    if (this.image === "address" && !blank) this.image = /^\s*"[^"]*$/.test(line) ? "title" : null;
    else if (this.image === "title" && line.includes('"')) this.image = null;
    const runsOn = imageOpen.exec(line)?.[1];
    if (runsOn !== undefined) this.image = runsOn.includes('"') ? "title" : "address";
  }
}

/** Cheap mixing of a line's characters, so piece ends follow the text and not its length alone. */
function lineHash(text: string, start: number): number {
  let hash = 0;
  for (let i = start; i < text.length && i < start + 32; i++) {
    const code = text.charCodeAt(i);
    if (code === 10 || code === 13) break;
    hash = (hash * 31 + code) | 0;
  }
  return hash >>> 0;
}

/** A body with its pieces, from which the next split of an edited body starts. */
export interface SplitBody {
  body: string;
  pieces: BodyPiece[];
}

interface Resync {
  /** Offset in the new body from which the old pieces may be taken over. */
  quietFrom: number;
  old: BodyPiece[];
  /** How far the old pieces move. */
  shift: number;
}

/**
 * Scans from `from` (0, or a cut) and cuts; once a piece ends at the offset of
 * one of the old pieces of `rest` past its `quietFrom`, the old pieces from
 * there on are taken over, moved by its `shift`.
 */
function scanPieces(body: string, from: number, size: PieceSize, joined: Joined, pieces: BodyPiece[], rest?: Resync): void {
  const scanner = new CutScanner(from > 0);
  let oldIndex = 0;
  let pieceStart = from;
  let tookOver = false;
  forEachLine(body, from, (lineStart, lineEnd) => {
    if (lineStart >= body.length) return false;
    const length = lineStart - pieceStart;
    // A scan that starts at a cut may cut there again, before a piece has begun.
    if (!scanner.cutBefore(body.slice(lineStart, lineEnd)) || length === 0 || length < size.min) return;
    if ((length < size.max && lineHash(body, lineStart) % 4 !== 0) || joined(body.slice(pieceStart, lineStart))) return;
    pieces.push({ start: pieceStart, text: body.slice(pieceStart, lineStart) });
    pieceStart = lineStart;
    if (!rest || lineStart < rest.quietFrom) return;
    while (oldIndex < rest.old.length && rest.old[oldIndex]!.start + rest.shift < lineStart) oldIndex++;
    if (rest.old[oldIndex]?.start !== lineStart - rest.shift) return;
    for (const piece of rest.old.slice(oldIndex)) pieces.push({ start: piece.start + rest.shift, text: piece.text });
    tookOver = true;
    return false;
  });
  if (!tookOver) pieces.push({ start: pieceStart, text: body.slice(pieceStart) });
}

const never: Joined = () => false;

/**
 * Splits from the piece before `changedFrom` (an offset where `previous` and
 * `body` begin to differ) to the first piece end after `changedTo` (where
 * they are the same again, counted from the body's end) that the old split
 * shares; the pieces before and after are taken over.
 */
function splitChanged(body: string, size: PieceSize, joined: Joined, previous: SplitBody, changedFrom: number, changedTo: number): BodyPiece[] {
  const old = previous.pieces;
  const pieces: BodyPiece[] = [];
  // The piece holding the change's start may have had its end decided by the line after it: start one piece earlier.
  let keep = 0;
  while (keep + 1 < old.length && old[keep + 1]!.start + old[keep + 1]!.text.length < changedFrom) keep++;
  keep = Math.max(0, keep - 1);
  pieces.push(...old.slice(0, keep));
  const from = keep === 0 ? 0 : old[keep]!.start;
  const shift = body.length - previous.body.length;
  scanPieces(body, from, size, joined, pieces, { quietFrom: changedTo, old: old.slice(keep), shift });
  return pieces;
}

/**
 * The body cut into pieces, in order, joined back giving the body. Piece ends
 * depend on the text around them, so an edit changes the pieces near it and
 * leaves the others as they were. Given the split of the body before an
 * edit, only the text from the piece before the edit to the first piece end
 * after it that the old split shares is looked at again.
 */
export function splitBody(body: string, size: PieceSize = PIECE_SIZE, previous?: SplitBody, joined: Joined = never): BodyPiece[] {
  if (!previous || previous.pieces.length < 3) {
    const pieces: BodyPiece[] = [];
    scanPieces(body, 0, size, joined, pieces);
    return pieces;
  }
  const prefix = commonPrefix(previous.body, body);
  const suffix = commonSuffix(previous.body, body, Math.min(previous.body.length, body.length) - prefix);
  return splitChanged(body, size, joined, previous, prefix, body.length - suffix);
}

/** The split of the same body again around its piece `index`, whose cut the renderer found does not hold. */
export function rejoinPiece(split: SplitBody, index: number, size: PieceSize, joined: Joined): BodyPiece[] {
  const piece = split.pieces[index]!;
  if (split.pieces.length < 3) return splitBody(split.body, size, undefined, joined);
  return splitChanged(split.body, size, joined, split, piece.start, piece.start + piece.text.length + 1);
}

/** How a model cuts its body: afresh or near an edit, and again without a cut the renderer found does not hold. */
export interface Splitter {
  split(body: string, previous: SplitBody | undefined, joined: Joined): BodyPiece[];
  rejoin(split: SplitBody, index: number, joined: Joined): BodyPiece[];
}

/** The cuts above, with pieces of `size`. */
export function sizedSplitter(size: PieceSize = PIECE_SIZE): Splitter {
  return {
    split: (body, previous, joined) => splitBody(body, size, previous, joined),
    rejoin: (split, index, joined) => rejoinPiece(split, index, size, joined),
  };
}
