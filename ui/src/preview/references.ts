// The body's references as the pieces make them: which definition wins for
// each label (the first in the body), which footnotes exist, and how the
// footnotes are numbered before each piece (in the order of their first
// calls). A piece renders with what it needs of this; it renders again only
// when that part changes, so a new first footnote renumbers the pieces that
// call footnotes and nothing else.

import type { Definition, FootnoteDefinition } from "mdast";
import type { LabelUses } from "./labels";
import type { Footnotes, PieceFacts } from "./pieceRender";

/** One piece as the references see it. */
export interface PieceReferences {
  /** What its render found, if it has been rendered (perhaps from a text it has no more). */
  facts: PieceFacts | null;
  /** The render is of the piece's current text. */
  current: boolean;
  /** What its current text may refer to (./labels). */
  uses: () => Pick<LabelUses, "calls" | "callLabels">;
}

/** The numbering before a piece: how many footnotes were called, and how often each that the piece may call. */
export interface NumberingBefore {
  length: number;
  counts: Map<string, number>;
}

export interface BodyReferences {
  /** The winning link definition of each label. */
  links: Map<string, Definition>;
  /** The index of the piece of each winning link definition. */
  linkPieces: Map<string, number>;
  /** The winning footnote definition of each label, with the index of its piece. */
  footnotes: Map<string, { definition: FootnoteDefinition; piece: number }>;
  before: NumberingBefore[];
  /** The numbering the whole body leaves, which the footnotes section shows. */
  after: Footnotes;
  /** Each called key's place in that order. */
  numbers: Map<string, number>;
}

const nothingCalled = new Map<string, number>();

/** The labels whose winning definition differs between two tellings of the references: links, and footnotes that came or went. */
export function changedLabels(old: BodyReferences | null, now: BodyReferences): Set<string> {
  const changed = new Set<string>();
  const links = new Set([...(old?.links.keys() ?? []), ...now.links.keys()]);
  for (const key of links) {
    const [a, b] = [old?.links.get(key), now.links.get(key)];
    if (a?.url !== b?.url || a?.title !== b?.title) changed.add(key);
  }
  for (const key of old?.footnotes.keys() ?? []) if (!now.footnotes.has(key)) changed.add(key);
  for (const key of now.footnotes.keys()) if (!old?.footnotes.has(key)) changed.add(key);
  return changed;
}

/** Calls a text may make, counted, in the order of their first call, of the footnotes that exist. */
function countedCalls(keys: readonly string[], defined: ReadonlyMap<string, unknown>): Map<string, number> {
  const calls = new Map<string, number>();
  for (const key of keys) if (defined.has(key)) calls.set(key, (calls.get(key) ?? 0) + 1);
  return calls;
}

export function bodyReferences(pieces: readonly PieceReferences[]): BodyReferences {
  const links = new Map<string, Definition>();
  const linkPieces = new Map<string, number>();
  const footnotes = new Map<string, { definition: FootnoteDefinition; piece: number }>();
  pieces.forEach(({ facts }, piece) => {
    if (!facts) return;
    for (const [key, definition] of facts.links) {
      if (links.has(key)) continue;
      links.set(key, definition);
      linkPieces.set(key, piece);
    }
    for (const [key, definition] of facts.footnotes) if (!footnotes.has(key)) footnotes.set(key, { definition, piece });
  });
  const order: string[] = [];
  const counts = new Map<string, number>();
  const before = pieces.map((piece): NumberingBefore => {
    if (footnotes.size === 0) return { length: 0, counts: nothingCalled };
    const uses = piece.uses();
    // The counts of every label the piece may call, so its render finds them whatever it calls.
    const seen: NumberingBefore = { length: order.length, counts: uses.callLabels.size > 0 ? new Map() : nothingCalled };
    for (const key of uses.callLabels.keys()) if (counts.has(key)) seen.counts.set(key, counts.get(key)!);
    for (const [key, count] of piece.current && piece.facts ? piece.facts.calls : countedCalls(uses.calls, footnotes)) {
      if (!counts.has(key)) order.push(key);
      counts.set(key, (counts.get(key) ?? 0) + count);
    }
    return seen;
  });
  return { links, linkPieces, footnotes, before, after: { order, counts }, numbers: new Map(order.map((key, number) => [key, number])) };
}

/** A footnote that exists, defined first in another piece than `index`: a piece finds its own definitions itself. */
function definedElsewhere(references: BodyReferences, key: string, index: number): boolean {
  const winner = references.footnotes.get(key);
  return winner !== undefined && winner.piece !== index;
}

/** What one piece renders with, taken from the body's references: only what it does not find in itself. */
export interface PieceInputs {
  /** Label texts to define in front of the piece. */
  linkLabels: string[];
  footnoteLabels: string[];
  links: Map<string, Definition>;
  footnotes: Footnotes;
}

export function pieceInputs(uses: LabelUses, references: BodyReferences, index: number): PieceInputs {
  const before = references.before[index] ?? { length: 0, counts: nothingCalled };
  const inputs: PieceInputs = {
    linkLabels: [],
    footnoteLabels: [],
    links: new Map(),
    footnotes: { order: references.after.order.slice(0, before.length), counts: before.counts },
  };
  for (const [key, label] of uses.links) {
    const definition = references.links.get(key);
    if (!definition || references.linkPieces.get(key) === index) continue;
    inputs.linkLabels.push(label);
    inputs.links.set(key, definition);
  }
  for (const [key, label] of uses.callLabels) if (definedElsewhere(references, key, index)) inputs.footnoteLabels.push(label);
  return inputs;
}

/**
 * Everything a piece's render depends on beside its text: the definitions
 * it is handed, and for the footnotes it calls, their numbers and counts so
 * far. Cheap: it does not build the piece's inputs.
 */
export function inputsSignature(uses: LabelUses, references: BodyReferences, index: number, calls: ReadonlyMap<string, number>): string {
  const parts: string[] = [];
  for (const key of uses.links.keys()) {
    const definition = references.links.get(key);
    if (definition && references.linkPieces.get(key) !== index) parts.push(`${key}\u0001${definition.url}\u0001${definition.title ?? ""}`);
  }
  parts.push("\u0002");
  for (const key of uses.callLabels.keys()) if (definedElsewhere(references, key, index)) parts.push(key);
  const before = references.before[index];
  if (before && calls.size > 0) {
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
