// The tables kept as pieces are parsed one by one against the tables of the
// same pieces made simply (the first definition in body order wins, the
// numbering made afresh), on seeded writer-like documents: the same after
// every change, and a change that says nothing changed for the pieces'
// inputs only when nothing did.
import { draw, writerDocument } from "../test/writerDocuments";
import { splitBody } from "./cuts";
import { labelDefinitions, labelUses } from "./labels";
import { parsePiece } from "./pieceParse";
import type { LinkTarget } from "./pieceHast";
import { makeTables, type FootnoteWinner, type TablePiece, type Tables } from "./tables";

/** The tables of the pieces as one pass over them makes them. */
function simply(pieces: readonly TablePiece[]): Tables {
  const definedLinks = new Set<string>();
  const definedFootnotes = new Set<string>();
  const links = new Map<string, LinkTarget | null>();
  const footnotes = new Map<string, FootnoteWinner | null>();
  for (const piece of pieces) {
    if (piece.parse) {
      for (const { key, id, url, title } of piece.parse.links) {
        definedLinks.add(key);
        if (!links.has(id)) links.set(id, { url, title });
      }
      for (const { key, id, node } of piece.parse.footnotes) {
        definedFootnotes.add(key);
        if (!footnotes.has(id)) footnotes.set(id, { pieceId: piece.id, node });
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
  const { numbering, order, counts } = makeTables(pieces);
  return { definedLinks, definedFootnotes, links, footnotes, numbering, order, counts };
}

function snapshot(tables: Tables) {
  return {
    definedLinks: [...tables.definedLinks].sort(),
    definedFootnotes: [...tables.definedFootnotes].sort(),
    links: [...tables.links].sort(([a], [b]) => a.localeCompare(b)),
    footnotes: [...tables.footnotes].map(([id, winner]) => [id, winner && { pieceId: winner.pieceId, node: winner.node }]).sort(([a], [b]) => String(a).localeCompare(String(b))),
    numbering: [...tables.numbering].map(([id, numbering]) => [id, numbering.length, [...numbering.called]]),
    order: tables.order,
    counts: [...tables.counts],
  };
}

test.each([1, 2, 3, 4, 5, 6])("tables kept through parses match tables made afresh (document %i)", (seed) => {
  const d = draw(seed);
  const texts = splitBody(writerDocument(d, 12_000), { min: 0, max: 0 }).map((piece) => piece.text);
  const pieces: TablePiece[] = texts.map((text, id) => ({ id, parse: null, uses: labelUses(text), guess: labelDefinitions(text) }));
  const parses = texts.map((text) => parsePiece({ text, lookahead: null, first: false, linkStubs: [], footnoteStubs: [] }, (offset) => offset));
  const live = makeTables(pieces);
  for (let step = 0; step < 4 * pieces.length; step++) {
    const place = d.below(pieces.length);
    const before = snapshot(live);
    // A piece is parsed, or (its text changed back and forth) counts by its look again.
    pieces[place] = { ...pieces[place]!, parse: d.chance(0.8) ? parses[place]! : null };
    const change = live.update(place, pieces[place]!);
    const after = snapshot(live);
    expect(after).toEqual(snapshot(simply(pieces)));
    const targets = (links: typeof before.links) => new Map(links.map(([id, target]) => [id, JSON.stringify(target)]));
    const [was, is] = [targets(before.links), targets(after.links)];
    const moved = [...new Set([...was.keys(), ...is.keys()])].filter((id) => was.get(id) !== is.get(id));
    expect([...change.moved].sort()).toEqual(moved.sort());
    if (!change.inputs) {
      expect([after.definedLinks, after.definedFootnotes, after.numbering]).toEqual([before.definedLinks, before.definedFootnotes, before.numbering]);
    }
  }
});
