// What the pieces of a body make together: the labels it defines, which
// definition wins for each (the first in the body), and how the footnotes
// are numbered (in the order of their first call). The tables are made
// afresh from the pieces whenever they are asked for; a piece not parsed
// yet counts with what its lines look like they define and call, which a
// parse then confirms or corrects.

import type { FootnoteDefinition } from "mdast";
import type { LabelDefinitions, LabelUses } from "./labels";
import type { LinkTarget, NumberingBefore } from "./pieceHast";
import type { PieceParse } from "./pieceParse";

/** A piece as the tables see it. */
export interface TablePiece {
  readonly id: number;
  /** Its parse, when it is one of its current text (whatever the definitions it was parsed with). */
  readonly parse: PieceParse | null;
  /** What its text may refer to (./labels). */
  readonly uses: LabelUses;
  /** What its lines look like they define. */
  readonly guess: LabelDefinitions;
}

export interface FootnoteWinner {
  pieceId: number;
  node: FootnoteDefinition;
}

export interface Tables {
  /** The keys of the labels defined anywhere, as the parser matches them. */
  definedLinks: ReadonlySet<string>;
  definedFootnotes: ReadonlySet<string>;
  /** The winning definition of each link label by the renderer's id; null while the piece defining it is not parsed. */
  links: ReadonlyMap<string, LinkTarget | null>;
  /** The winning definition of each footnote by the renderer's id; null while not parsed. */
  footnotes: ReadonlyMap<string, FootnoteWinner | null>;
  /** The numbering before each piece that calls a footnote, by piece id. */
  numbering: ReadonlyMap<number, NumberingBefore>;
  /** The footnotes in the order of their first call in the body, and how often each was called. */
  order: readonly string[];
  counts: ReadonlyMap<string, number>;
}

const noNumbering: NumberingBefore = { length: 0, called: new Map() };

/** The numbering a piece's render depends on. */
export function numberingOf(tables: Tables, pieceId: number): NumberingBefore {
  return tables.numbering.get(pieceId) ?? noNumbering;
}

export function makeTables(pieces: readonly TablePiece[]): Tables {
  const definedLinks = new Set<string>();
  const definedFootnotes = new Set<string>();
  const links = new Map<string, LinkTarget | null>();
  const footnotes = new Map<string, FootnoteWinner | null>();
  for (const piece of pieces) {
    if (piece.parse) {
      for (const definition of piece.parse.links) {
        definedLinks.add(definition.key);
        if (!links.has(definition.id)) links.set(definition.id, { url: definition.url, title: definition.title });
      }
      for (const definition of piece.parse.footnotes) {
        definedFootnotes.add(definition.key);
        if (!footnotes.has(definition.id)) footnotes.set(definition.id, { pieceId: piece.id, node: definition.node });
      }
    } else {
      for (const key of piece.guess.links) {
        definedLinks.add(key);
        if (!links.has(key)) links.set(key, null);
      }
      for (const key of piece.guess.footnotes) {
        definedFootnotes.add(key);
        if (!footnotes.has(key)) footnotes.set(key, null);
      }
    }
  }
  return { definedLinks, definedFootnotes, links, footnotes, ...number(pieces, definedFootnotes) };
}

/** The footnote numbering over the pieces in body order: each piece's calls, or those its text looks like it makes. */
function number(pieces: readonly TablePiece[], defined: ReadonlySet<string>): Pick<Tables, "numbering" | "order" | "counts"> {
  const order: string[] = [];
  const places = new Map<string, number>();
  const counts = new Map<string, number>();
  const numbering = new Map<number, NumberingBefore>();
  if (defined.size === 0) return { numbering, order, counts };
  for (const piece of pieces) {
    const calls = piece.parse ? piece.parse.calls : piece.uses.calls.filter((key) => defined.has(key));
    if (calls.length === 0) continue;
    numbering.set(piece.id, before(calls, order.length, places, counts));
    for (const id of calls) {
      const count = counts.get(id);
      if (count === undefined) places.set(id, order.push(id) - 1);
      counts.set(id, (count ?? 0) + 1);
    }
  }
  return { numbering, order, counts };
}

/**
 * The numbering before a piece, of the footnotes it calls: a footnote
 * called before keeps its place and count. The length counts only when the
 * piece calls a footnote first, which takes the next number; otherwise it is
 * just long enough to hold the places.
 */
function before(calls: readonly string[], length: number, places: ReadonlyMap<string, number>, counts: ReadonlyMap<string, number>): NumberingBefore {
  const called = new Map<string, { index: number; count: number }>();
  let fresh = false;
  let reach = 0;
  for (const id of calls) {
    if (called.has(id)) continue;
    const count = counts.get(id);
    if (count === undefined) {
      fresh = true;
      continue;
    }
    const index = places.get(id)!;
    called.set(id, { index, count });
    reach = Math.max(reach, index + 1);
  }
  return { length: fresh ? length : reach, called };
}
