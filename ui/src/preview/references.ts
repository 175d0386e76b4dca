// The body's references as the pieces make them: which definition wins for
// each label (the first in the body), which footnotes exist, and how the
// footnotes are numbered before each piece (in the order of their first
// calls). A piece renders with what it needs of this; it renders again only
// when that part changes, so a new first footnote renumbers the pieces that
// call footnotes and nothing else.
//
// The table is kept as the pieces render: a render tells what its piece
// defines, and only the labels it touched are looked at again. The
// numbering is one walk over the pieces, in which a piece that calls no
// footnote costs next to nothing.

import type { Definition, FootnoteDefinition } from "mdast";
import type { LabelUses } from "./labels";
import type { Footnotes, PieceFacts } from "./pieceRender";

/** How the numbering sees a piece. */
export interface PieceCalls<P> {
  /** What its current text may call (./labels). */
  uses(piece: P): Pick<LabelUses, "calls" | "callLabels">;
  /** The calls of its render, when that render is of its current text. */
  calls(piece: P): ReadonlyMap<string, number> | null;
  /**
   * Whether a footnote of this key may be defined in a piece not rendered
   * yet, by the look of its lines: a guess that counts such calls stays
   * right when the definition renders, so the pieces after it keep their
   * numbers instead of rendering again for every definition found.
   */
  mayDefine(key: string): boolean;
}

/** The numbering before a piece: how many footnotes were called, and how often each that the piece may call. */
export interface NumberingBefore {
  length: number;
  counts: ReadonlyMap<string, number>;
}

const nothingCalled: ReadonlyMap<string, number> = new Map();
const noNumbering: NumberingBefore = { length: 0, counts: nothingCalled };

/** Calls a text may make, counted, in the order of their first call, of the footnotes that exist. */
export function guessedCalls(keys: readonly string[], defined: (key: string) => boolean): ReadonlyMap<string, number> {
  let calls: Map<string, number> | null = null;
  for (const key of keys) if (defined(key)) (calls ??= new Map()).set(key, (calls.get(key) ?? 0) + 1);
  return calls ?? nothingCalled;
}

interface Defined<P, D> {
  piece: P;
  definition: D;
}

/** The definitions of one kind, each label's in body order. */
class Definitions<P, D> {
  readonly winners = new Map<string, Defined<P, D>>();
  private readonly all = new Map<string, Defined<P, D>[]>();

  /** Some label got its first definition or lost its last one. */
  cameOrWent = false;

  constructor(
    private readonly position: (piece: P) => number,
    private readonly same: (a: D, b: D) => boolean,
  ) {}

  /** Takes away a piece's definitions of `keys`; answers the labels whose winner changed. */
  remove(piece: P, keys: Iterable<string>, changed: Set<string>): void {
    for (const key of keys) {
      const list = this.all.get(key);
      const at = list?.findIndex((entry) => entry.piece === piece) ?? -1;
      if (!list || at < 0) continue;
      list.splice(at, 1);
      if (list.length === 0) this.all.delete(key);
      this.crown(key, changed);
    }
  }

  add(piece: P, definitions: ReadonlyMap<string, D>, changed: Set<string>): void {
    if (definitions.size === 0) return;
    const place = this.position(piece);
    for (const [key, definition] of definitions) {
      let list = this.all.get(key);
      if (!list) this.all.set(key, (list = []));
      let at = list.length;
      while (at > 0 && this.position(list[at - 1]!.piece) > place) at--;
      list.splice(at, 0, { piece, definition });
      this.crown(key, changed);
    }
  }

  private crown(key: string, changed: Set<string>): void {
    const first = this.all.get(key)?.[0];
    const was = this.winners.get(key);
    if (first) this.winners.set(key, first);
    else this.winners.delete(key);
    if (!was !== !first) this.cameOrWent = true;
    if (!was || !first || was.piece !== first.piece || !this.same(was.definition, first.definition)) changed.add(key);
  }
}

/** The body's references, kept as pieces render. `P` is a piece; `position` tells where it stands now. */
export class References<P> {
  private readonly linkTable: Definitions<P, Definition>;
  private readonly footnoteTable: Definitions<P, FootnoteDefinition>;
  /** What each piece's last render defines, as the table holds it. */
  private readonly defined = new Map<P, { links: ReadonlyMap<string, Definition>; footnotes: ReadonlyMap<string, FootnoteDefinition> }>();
  /** The pieces whose render used each label. */
  private readonly users = new Map<string, Set<P>>();
  private readonly usedBy = new Map<P, Iterable<string>>();
  /** Labels whose winner changed since they were last asked for. */
  private changed = new Set<string>();
  private numbering = new Map<P, NumberingBefore>();
  private takenCalls = new Map<P, ReadonlyMap<string, number>>();
  private afterAll: Footnotes = { order: [], counts: new Map() };
  private numberOf = new Map<string, number>();

  constructor(position: (piece: P) => number) {
    this.linkTable = new Definitions(position, (a, b) => a.url === b.url && a.title === b.title);
    this.footnoteTable = new Definitions(position, () => true);
  }

  /** The winning link definition of each label. */
  get links(): ReadonlyMap<string, Defined<P, Definition>> {
    return this.linkTable.winners;
  }

  /** The winning footnote definition of each label. */
  get footnotes(): ReadonlyMap<string, Defined<P, FootnoteDefinition>> {
    return this.footnoteTable.winners;
  }

  /** The numbering the whole body leaves, which the footnotes section shows. */
  get after(): Footnotes {
    return this.afterAll;
  }

  /** Each called key's place in that order. */
  get numbers(): ReadonlyMap<string, number> {
    return this.numberOf;
  }

  before(piece: P): NumberingBefore {
    return this.numbering.get(piece) ?? noNumbering;
  }

  /** The calls the last numbering took the piece to make. */
  callsTaken(piece: P): ReadonlyMap<string, number> | undefined {
    return this.takenCalls.get(piece);
  }

  /** A piece's definitions are now its render's (or none, when it left the body). */
  define(piece: P, facts: Pick<PieceFacts, "links" | "footnotes"> | null): void {
    const old = this.defined.get(piece);
    if (!old && !facts) return;
    if (old) {
      this.linkTable.remove(piece, old.links.keys(), this.changed);
      this.footnoteTable.remove(piece, old.footnotes.keys(), this.changed);
    }
    if (facts && (facts.links.size > 0 || facts.footnotes.size > 0)) {
      this.defined.set(piece, { links: facts.links, footnotes: facts.footnotes });
      this.linkTable.add(piece, facts.links, this.changed);
      this.footnoteTable.add(piece, facts.footnotes, this.changed);
    } else {
      this.defined.delete(piece);
    }
  }

  /** The labels a piece's render used (or none, when it left the body). */
  use(piece: P, uses: Pick<LabelUses, "links" | "callLabels"> | null): void {
    for (const key of this.usedBy.get(piece) ?? []) {
      const set = this.users.get(key);
      set?.delete(piece);
      if (set?.size === 0) this.users.delete(key);
    }
    if (!uses) {
      this.usedBy.delete(piece);
      return;
    }
    const keys = new Set([...uses.links.keys(), ...uses.callLabels.keys()]);
    this.usedBy.set(piece, keys);
    for (const key of keys) {
      let set = this.users.get(key);
      if (!set) this.users.set(key, (set = new Set()));
      set.add(piece);
    }
  }

  /** The pieces whose render used one of the labels whose winner changed since the last call. */
  takeChanged(): Set<P> {
    const pieces = new Set<P>();
    for (const key of this.changed) for (const piece of this.users.get(key) ?? []) pieces.add(piece);
    this.changed = new Set();
    return pieces;
  }

  /** Some footnote came or went since the last numbering, which guesses at calls of the footnotes that exist. */
  get footnotesCameOrWent(): boolean {
    return this.footnoteTable.cameOrWent;
  }

  /**
   * Numbers the footnotes again over the pieces in body order; answers the
   * pieces whose numbering before them changed.
   */
  number(pieces: readonly P[], source: PieceCalls<P>): Set<P> {
    this.footnoteTable.cameOrWent = false;
    const footnotes = this.footnoteTable.winners;
    const oldNumbering = this.numbering;
    const oldOrder = this.afterAll.order;
    const order: string[] = [];
    const counts = new Map<string, number>();
    const numbering = new Map<P, NumberingBefore>();
    const taken = new Map<P, ReadonlyMap<string, number>>();
    const renumbered = new Set<P>();
    // The order is the same as the last one up to here.
    let same = 0;
    const agree = () => {
      while (same < order.length && same < oldOrder.length && order[same] === oldOrder[same]) same++;
    };
    const defined = (key: string) => footnotes.has(key) || source.mayDefine(key);
    if (footnotes.size > 0) {
      for (const piece of pieces) {
        const uses = source.uses(piece);
        if (uses.callLabels.size === 0) continue;
        // The counts of every label the piece may call, so its render finds them whatever it calls.
        const seen = new Map<string, number>();
        for (const key of uses.callLabels.keys()) {
          const count = counts.get(key);
          if (count !== undefined) seen.set(key, count);
        }
        const before: NumberingBefore = { length: order.length, counts: seen };
        numbering.set(piece, before);
        agree();
        const old = oldNumbering.get(piece);
        if (!old || old.length !== before.length || before.length > same || !sameCounts(old.counts, before.counts)) renumbered.add(piece);
        const made = source.calls(piece) ?? guessedCalls(uses.calls, defined);
        if (made.size > 0) taken.set(piece, made);
        for (const [key, count] of made) {
          const was = counts.get(key);
          if (was === undefined) order.push(key);
          counts.set(key, (was ?? 0) + count);
        }
      }
    }
    for (const piece of oldNumbering.keys()) if (!numbering.has(piece)) renumbered.add(piece);
    this.numbering = numbering;
    this.takenCalls = taken;
    this.afterAll = { order, counts };
    this.numberOf = new Map();
    order.forEach((key, number) => this.numberOf.set(key, number));
    return renumbered;
  }
}

function sameCounts(a: ReadonlyMap<string, number>, b: ReadonlyMap<string, number>): boolean {
  if (a.size !== b.size) return false;
  for (const [key, count] of a) if (b.get(key) !== count) return false;
  return true;
}

/** A definition that wins, found first in another piece than `piece`: a piece finds its own definitions itself. */
function elsewhere<P, D>(winner: Defined<P, D> | undefined, piece: P): winner is Defined<P, D> {
  return winner !== undefined && winner.piece !== piece;
}

/** What one piece renders with, taken from the body's references: only what it does not find in itself. */
export interface PieceInputs {
  /** Label texts to define in front of the piece. */
  linkLabels: string[];
  footnoteLabels: string[];
  links: Map<string, Definition>;
  footnotes: Footnotes;
}

export function pieceInputs<P>(uses: LabelUses, references: References<P>, piece: P): PieceInputs {
  const before = references.before(piece);
  const inputs: PieceInputs = {
    linkLabels: [],
    footnoteLabels: [],
    links: new Map(),
    footnotes: { order: references.after.order.slice(0, before.length), counts: before.counts },
  };
  for (const [key, label] of uses.links) {
    const winner = references.links.get(key);
    if (!elsewhere(winner, piece)) continue;
    inputs.linkLabels.push(label);
    inputs.links.set(key, winner.definition);
  }
  for (const [key, label] of uses.callLabels) if (elsewhere(references.footnotes.get(key), piece)) inputs.footnoteLabels.push(label);
  return inputs;
}

/**
 * Everything a piece's render depends on beside its text: the definitions
 * it is handed, and for the footnotes it calls, their numbers and counts so
 * far. Cheap: it does not build the piece's inputs.
 */
export function inputsSignature<P>(uses: LabelUses, references: References<P>, piece: P, calls: ReadonlyMap<string, number>): string {
  const parts: string[] = [];
  for (const key of uses.links.keys()) {
    const winner = references.links.get(key);
    if (elsewhere(winner, piece)) parts.push(`${key}\u0001${winner.definition.url}\u0001${winner.definition.title ?? ""}`);
  }
  parts.push("\u0002");
  for (const key of uses.callLabels.keys()) if (elsewhere(references.footnotes.get(key), piece)) parts.push(key);
  const before = references.before(piece);
  if (calls.size > 0) {
    let fresh = false;
    for (const key of calls.keys()) {
      const number = references.numbers.get(key) ?? -1;
      const known = number >= 0 && number < before.length;
      fresh ||= !known;
      parts.push(`${known ? number : -1}:${before.counts.get(key) ?? 0}`);
    }
    if (fresh) parts.push(`#${before.length}`);
  }
  return parts.join("\u0000");
}
