// What the pieces of a body make together: the labels it defines, which
// definition wins for each (the first in the body), and how the footnotes
// are numbered (in the order of their first call). A piece not parsed yet
// counts with what its lines look like they define and call, which a parse
// then confirms or corrects.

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

/** What changed in the tables when a piece changed in them. */
export interface TablesChange {
  /** The links whose winning target changed, by the renderer's id. */
  moved: ReadonlySet<string>;
  /** The labels defined or the footnote numbering changed: what pieces are parsed with may have. */
  inputs: boolean;
}

/** What one piece puts in the tables. */
interface Contribution {
  pieceId: number;
  links: { key: string; id: string; value: LinkTarget | null }[];
  footnotes: { key: string; id: string; value: FootnoteWinner | null }[];
  /** Its calls; those of a piece not parsed yet count only where the label is defined. */
  calls: readonly string[];
  parsed: boolean;
}

function contributionOf(piece: TablePiece): Contribution {
  const { parse, id: pieceId } = piece;
  if (parse) {
    return {
      pieceId,
      links: parse.links.map(({ key, id, url, title }) => ({ key, id, value: { url, title } })),
      footnotes: parse.footnotes.map(({ key, id, node }) => ({ key, id, value: { pieceId, node } })),
      calls: parse.calls,
      parsed: true,
    };
  }
  return {
    pieceId,
    links: [...piece.guess.links].map((key) => ({ key, id: key, value: null })),
    footnotes: [...piece.guess.footnotes].map((key) => ({ key, id: key, value: null })),
    calls: piece.uses.calls,
    parsed: false,
  };
}

type Defining<T> = { key: string; id: string; value: T };

/** The definitions of one kind: how often each key is defined, and each id's definitions by the place of their piece; the first place wins. */
class Definitions<T> {
  readonly defined = new Set<string>();
  readonly winners = new Map<string, T>();
  private readonly keyCounts = new Map<string, number>();
  private readonly byId = new Map<string, Map<number, T>>();

  add(place: number, definitions: readonly Defining<T>[]): void {
    for (const { key, id, value } of definitions) {
      this.keyCounts.set(key, (this.keyCounts.get(key) ?? 0) + 1);
      this.defined.add(key);
      let places = this.byId.get(id);
      if (!places) this.byId.set(id, (places = new Map()));
      if (!places.has(place)) places.set(place, value);
    }
  }

  remove(place: number, definitions: readonly Defining<T>[]): void {
    for (const { key, id } of definitions) {
      const count = this.keyCounts.get(key)! - 1;
      if (count > 0) this.keyCounts.set(key, count);
      else {
        this.keyCounts.delete(key);
        this.defined.delete(key);
      }
      this.byId.get(id)?.delete(place);
    }
  }

  /** Finds the winner of each of the ids again; adds to `moved` those whose winner is another. */
  settle(ids: Iterable<string>, same: (a: T | undefined, b: T | undefined) => boolean, moved?: Set<string>): void {
    for (const id of ids) {
      const places = this.byId.get(id);
      let first = Infinity;
      for (const place of places?.keys() ?? []) first = Math.min(first, place);
      const winner = first === Infinity ? undefined : places!.get(first);
      if (!same(this.winners.get(id), winner)) moved?.add(id);
      if (winner === undefined) {
        this.byId.delete(id);
        this.winners.delete(id);
      } else {
        this.winners.set(id, winner);
      }
    }
  }
}

const sameTarget = (a: LinkTarget | null | undefined, b: LinkTarget | null | undefined) =>
  a === b || (!!a && !!b && a.url === b.url && a.title === b.title);

const idsOf = <T>(...lists: readonly Defining<T>[][]) => new Set(lists.flatMap((list) => list.map(({ id }) => id)));

/**
 * The tables of the pieces, kept as the pieces are parsed: a piece parsed
 * changes only what it put in them, and only the winners of the labels it
 * defines and, when its calls or the labels defined changed, the numbering
 * are found again. Made afresh from the same pieces, they are the same.
 */
export class LiveTables implements Tables {
  private readonly linkDefinitions = new Definitions<LinkTarget | null>();
  private readonly footnoteDefinitions = new Definitions<FootnoteWinner | null>();
  private readonly contributions: Contribution[];
  private numbered: Pick<Tables, "numbering" | "order" | "counts">;

  constructor(pieces: readonly TablePiece[]) {
    this.contributions = pieces.map(contributionOf);
    this.contributions.forEach((contribution, place) => {
      this.linkDefinitions.add(place, contribution.links);
      this.footnoteDefinitions.add(place, contribution.footnotes);
    });
    this.linkDefinitions.settle(idsOf(...this.contributions.map((contribution) => contribution.links)), sameTarget);
    this.footnoteDefinitions.settle(idsOf(...this.contributions.map((contribution) => contribution.footnotes)), () => true);
    this.numbered = number(this.contributions, this.definedFootnotes);
  }

  get definedLinks(): ReadonlySet<string> {
    return this.linkDefinitions.defined;
  }
  get definedFootnotes(): ReadonlySet<string> {
    return this.footnoteDefinitions.defined;
  }
  get links(): ReadonlyMap<string, LinkTarget | null> {
    return this.linkDefinitions.winners;
  }
  get footnotes(): ReadonlyMap<string, FootnoteWinner | null> {
    return this.footnoteDefinitions.winners;
  }
  get numbering(): ReadonlyMap<number, NumberingBefore> {
    return this.numbered.numbering;
  }
  get order(): readonly string[] {
    return this.numbered.order;
  }
  get counts(): ReadonlyMap<string, number> {
    return this.numbered.counts;
  }

  /** The piece at `place` (the same piece, at the same place) is now `piece`: parsed, or parsed again. */
  update(place: number, piece: TablePiece): TablesChange {
    const before = this.contributions[place]!;
    const after = contributionOf(piece);
    this.contributions[place] = after;
    const keys = (contribution: Contribution) => [...contribution.links.map(({ key }) => `l${key}`), ...contribution.footnotes.map(({ key }) => `f${key}`)];
    const touched = new Set([...keys(before), ...keys(after)]);
    const definedNow = () => [...touched].map((key) => (key[0] === "l" ? this.definedLinks : this.definedFootnotes).has(key.slice(1)));
    const definedBefore = definedNow();
    this.linkDefinitions.remove(place, before.links);
    this.footnoteDefinitions.remove(place, before.footnotes);
    this.linkDefinitions.add(place, after.links);
    this.footnoteDefinitions.add(place, after.footnotes);
    const moved = new Set<string>();
    this.linkDefinitions.settle(idsOf(before.links, after.links), sameTarget, moved);
    this.footnoteDefinitions.settle(idsOf(before.footnotes, after.footnotes), () => true);
    const labelsChanged = definedNow().some((defined, index) => defined !== definedBefore[index]);
    let numberingChanged = false;
    if (labelsChanged || !sameCalls(before, after, this.definedFootnotes)) {
      const numbered = number(this.contributions, this.definedFootnotes);
      numberingChanged = !sameNumbered(this.numbered, numbered);
      this.numbered = numbered;
    }
    return { moved, inputs: labelsChanged || numberingChanged };
  }
}

/** The tables of the pieces, made afresh. */
export function makeTables(pieces: readonly TablePiece[]): LiveTables {
  return new LiveTables(pieces);
}

function countedCalls(contribution: Contribution, defined: ReadonlySet<string>): readonly string[] {
  return contribution.parsed ? contribution.calls : contribution.calls.filter((key) => defined.has(key));
}

function sameCalls(a: Contribution, b: Contribution, defined: ReadonlySet<string>): boolean {
  const x = countedCalls(a, defined);
  const y = countedCalls(b, defined);
  return x.length === y.length && x.every((key, index) => key === y[index]);
}

export function sameNumbering(a: NumberingBefore, b: NumberingBefore): boolean {
  if (a.length !== b.length || a.called.size !== b.called.size) return false;
  for (const [id, { index, count }] of a.called) {
    const other = b.called.get(id);
    if (!other || other.index !== index || other.count !== count) return false;
  }
  return true;
}

function sameNumbered(a: Pick<Tables, "numbering">, b: Pick<Tables, "numbering">): boolean {
  if (a.numbering.size !== b.numbering.size) return false;
  for (const [id, numbering] of a.numbering) {
    const other = b.numbering.get(id);
    if (!other || !sameNumbering(numbering, other)) return false;
  }
  return true;
}

/** The footnote numbering over the pieces in body order: each piece's calls, or those its text looks like it makes. */
function number(contributions: readonly Contribution[], defined: ReadonlySet<string>): Pick<Tables, "numbering" | "order" | "counts"> {
  const order: string[] = [];
  const places = new Map<string, number>();
  const counts = new Map<string, number>();
  const numbering = new Map<number, NumberingBefore>();
  if (defined.size === 0) return { numbering, order, counts };
  for (const contribution of contributions) {
    const calls = countedCalls(contribution, defined);
    if (calls.length === 0) continue;
    numbering.set(contribution.pieceId, before(calls, order.length, places, counts));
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
