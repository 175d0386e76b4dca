// Where a note's body can be cut into pieces that render on their own
// exactly as they render inside the whole body. A long note's preview then
// renders again only the pieces an edit touched.
//
// A cut goes before a line that starts at the left margin after a blank
// line, when nothing open above it can reach past it: every container (list
// item, block quote) has ended there, and no fenced code, no HTML block that
// runs across blank lines and no bracket of a vault link is still open. What
// cannot be told apart by looking at lines (a fence indented by one to three
// blanks below a list item may belong to the item or stand alone) stops the
// cutting: the rest of the body is one piece. Definitions that other places
// refer to (links by label, footnotes) make the whole body one piece.

import { fenceClose, fenceOpen } from "./codeRegions";
import { commonPrefix, commonSuffix } from "./commonText";

/** How long pieces grow: a piece ends only where the body can be cut. */
export interface PieceSize {
  /** No piece ends before it is this long... */
  min: number;
  /** ...and one this long ends at the next cut, whatever the line there. */
  max: number;
}

const PIECE_SIZE: PieceSize = { min: 1024, max: 8192 };

export interface BodyPiece {
  /** Offset of the piece in the body. */
  start: number;
  text: string;
}

interface Fence {
  char: string;
  length: number;
}

// HTML blocks that blank lines do not end, by their start and their end.
const htmlBlocks: [RegExp, RegExp][] = [
  [/^<(?:script|pre|style|textarea)(?:[ \t>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^<!--/, /-->/],
  [/^<\?/, /\?>/],
  [/^<![A-Za-z]/, />/],
  [/^<!\[CDATA\[/, /\]\]>/],
];

const topFence = /^(`{3,}(?=[^`]*$)|~{3,})/;
const containerLine = /^[ \t]{0,3}(?:>|(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$))/;
/** A definition of a label that links or footnotes elsewhere refer to. */
const definition = /\]:/;

function leadingSpaces(line: string): number {
  let n = 0;
  while (line.charCodeAt(n) === 32) n++;
  return n;
}

function fenceOf(match: string): Fence {
  return { char: match[0]!, length: match.length };
}

function closes(fence: Fence, line: string, pattern: RegExp): boolean {
  const run = pattern.exec(line)?.[1];
  return run !== undefined && run[0] === fence.char && run.length >= fence.length;
}

const topFenceClose = /^ {0,3}(`{3,}|~{3,})[ \t]*$/;

/** Line scanner state: what is open above the line being looked at. */
class CutScanner {
  /** Fenced code at the left margin, as the renderer sees it. */
  private fence: Fence | null = null;
  /** Fenced code as the link pre-pass sees it (it knows containers only roughly). */
  private prepassFence: Fence | null = null;
  private htmlEnd: RegExp | null = null;
  /** A list item or block quote began since the last cut. */
  private container = false;
  /** A bracket opened since the last cut that no later bracket closed. */
  private openBracket = false;
  /** Something was seen that lines cannot tell; no cut from here on. */
  stuck = false;
  private previousBlank: boolean;
  private content: boolean;

  /** A scanner from the body's start, or from a cut, where everything above has ended. */
  constructor(atCut: boolean) {
    this.previousBlank = atCut;
    this.content = atCut;
  }

  /** True when the body can be cut before this line; then looks at the line. */
  cutBefore(line: string): boolean {
    const blank = line.trim() === "";
    const cut =
      !this.stuck &&
      this.previousBlank &&
      this.content &&
      !blank &&
      this.fence === null &&
      this.prepassFence === null &&
      this.htmlEnd === null &&
      !this.openBracket &&
      !/^[ \t]/.test(line) &&
      !containerLine.test(line);
    // Everything has ended where a cut could go, whether or not a piece ends there.
    if (cut) this.container = false;
    this.look(line, blank);
    return cut;
  }

  private look(line: string, blank: boolean): void {
    this.previousBlank = blank;
    if (!blank) this.content = true;
    this.lookPrepass(line);
    this.lookBrackets(line);
    if (this.fence) {
      if (closes(this.fence, line, topFenceClose)) this.fence = null;
      return;
    }
    if (this.htmlEnd) {
      if (this.htmlEnd.test(line)) this.htmlEnd = null;
      return;
    }
    const indent = leadingSpaces(line);
    if (indent > 3 || line[indent] === "\t") return;
    const rest = line.slice(indent);
    const fence = topFence.exec(rest)?.[1];
    const html = htmlBlocks.find(([start]) => start.test(rest));
    if ((fence || html) && indent > 0 && this.container) {
      this.stuck = true;
      return;
    }
    if (fence) this.fence = fenceOf(fence);
    else if (html && !html[1].test(rest)) this.htmlEnd = html[1];
    if (containerLine.test(line)) this.container = true;
  }

  private lookPrepass(line: string): void {
    if (this.prepassFence) {
      if (closes(this.prepassFence, line, fenceClose)) this.prepassFence = null;
      return;
    }
    const open = fenceOpen.exec(line)?.[1];
    if (open) this.prepassFence = fenceOf(open);
  }

  private lookBrackets(line: string): void {
    const open = line.lastIndexOf("[");
    const close = line.lastIndexOf("]");
    if (open !== close) this.openBracket = open > close;
  }
}

/** Cheap mixing of a line's characters, so piece ends follow the text and not its length alone. */
function lineHash(text: string, start: number): number {
  let hash = 0;
  for (let i = start; i < text.length && i < start + 32; i++) {
    const code = text.charCodeAt(i);
    if (code === 10) break;
    hash = (hash * 31 + code) | 0;
  }
  return hash >>> 0;
}

/** A body with its pieces, from which the next split of an edited body starts. */
export interface SplitBody {
  body: string;
  pieces: BodyPiece[];
}

/**
 * Scans from `from` (0, or a cut) and cuts; once a piece ends at `resync`'s
 * offset of one of the old pieces past `quietFrom`, the old pieces from there on
 * are taken over, moved by `shift`.
 */
function scanPieces(body: string, from: number, size: PieceSize, pieces: BodyPiece[], rest?: { quietFrom: number; old: BodyPiece[]; shift: number }): void {
  const scanner = new CutScanner(from > 0);
  let oldIndex = 0;
  let pieceStart = from;
  let lineStart = from;
  while (lineStart < body.length && !scanner.stuck) {
    const newline = body.indexOf("\n", lineStart);
    const lineEnd = newline < 0 ? body.length : newline;
    const length = lineStart - pieceStart;
    // A scan that starts at a cut may cut there again, before a piece has begun.
    if (scanner.cutBefore(body.slice(lineStart, lineEnd)) && length > 0 && length >= size.min) {
      if (length >= size.max || lineHash(body, lineStart) % 4 === 0) {
        pieces.push({ start: pieceStart, text: body.slice(pieceStart, lineStart) });
        pieceStart = lineStart;
        if (rest && lineStart >= rest.quietFrom) {
          while (oldIndex < rest.old.length && rest.old[oldIndex]!.start + rest.shift < lineStart) oldIndex++;
          if (rest.old[oldIndex]?.start === lineStart - rest.shift) {
            for (const piece of rest.old.slice(oldIndex)) pieces.push({ start: piece.start + rest.shift, text: piece.text });
            return;
          }
        }
      }
    }
    lineStart = lineEnd + 1;
  }
  pieces.push({ start: pieceStart, text: body.slice(pieceStart) });
}

/**
 * The body cut into pieces, in order, joined back giving the body. Piece ends
 * depend on the text around them, so an edit changes the pieces near it and
 * leaves the others as they were. Given the split of the body before an
 * edit, only the text from the piece before the edit to the first piece end
 * after it that the old split shares is looked at again.
 */
export function splitBody(body: string, size: PieceSize = PIECE_SIZE, previous?: SplitBody): BodyPiece[] {
  if (definition.test(body)) return [{ start: 0, text: body }];
  const pieces: BodyPiece[] = [];
  if (!previous || previous.pieces.length < 3) {
    scanPieces(body, 0, size, pieces);
    return pieces;
  }
  const old = previous.pieces;
  const prefix = commonPrefix(previous.body, body);
  const suffix = commonSuffix(previous.body, body, Math.min(previous.body.length, body.length) - prefix);
  // The piece holding the edit's start may have had its end decided by the line after it: start one piece earlier.
  let keep = 0;
  while (keep + 1 < old.length && old[keep + 1]!.start + old[keep + 1]!.text.length < prefix) keep++;
  keep = Math.max(0, keep - 1);
  pieces.push(...old.slice(0, keep));
  const from = keep === 0 ? 0 : old[keep]!.start;
  const shift = body.length - previous.body.length;
  scanPieces(body, from, size, pieces, { quietFrom: body.length - suffix, old: old.slice(keep), shift });
  return pieces;
}
