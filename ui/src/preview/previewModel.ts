// The preview of one note as a model without React or a page: the body cut
// into pieces (./cuts), each piece parsed (./pieceParse) and made into the
// renderer's tree (./pieceHast) with what the whole body tells it
// (./tables). What a piece's parse depends on is one value (`ParseInput`),
// and what its tree depends on beside its parse is another
// (`PieceContext`); both are made afresh from the body and compared with
// the ones the piece was last made with, so a piece is stale exactly when
// one of them changed. Once nothing is stale, the trees put side by side
// are the tree of the whole body rendered in one go.
//
// The work is done in steps, those the page is waiting for first: what
// defines the labels used in view, the pieces in view, then (unless the
// user is busy) the pieces below the view and above it, and the footnotes
// section last. What changed is handed over in frames.

import type { Root as HastRoot } from "hast";
import type { FootnoteDefinition, Nodes } from "mdast";
import { sizedSplitter, type BodyPiece, type SplitBody, type Splitter } from "./cuts";
import { splitSection, type FootnoteItemFrame } from "./footnoteItems";
import { firstLine } from "./grammar";
import { labelDefinitions, labelUses, type LabelDefinitions, type LabelUses } from "./labels";
import { footnotesHast, pieceHast, type LinkTarget, type NumberingBefore, type PieceContext } from "./pieceHast";
import { parsePiece, sameBlocks, type ParseInput, type PieceParse } from "./pieceParse";
import { rewriteBody, type Rewritten } from "./prepass";
import { makeTables, numberingOf, sameNumbering, type LiveTables, type TablePiece, type Tables } from "./tables";

/** One piece's render as the page receives it. */
export interface PieceFrame {
  id: number;
  /** The piece's text that the render shows (before the pre-pass). */
  text: string;
  /** The renderer's tree, or null when the piece could not be rendered: the page then shows its text as it is. */
  tree: HastRoot | null;
  /** Tells renders apart: two with the same key show the same. */
  key: string;
}

/**
 * The footnotes section: its shell and its items (./footnoteItems), and for
 * its task items (named by `DEFINITION_ROOM` times the definition's place
 * plus an offset) the piece each definition is in.
 */
export interface FootnotesFrame {
  /** Null when the section could not be rendered: the page then shows its definitions' text. */
  shell: HastRoot | null;
  items: FootnoteItemFrame[];
  sources: { pieceId: number; text: string }[];
  key: string;
}

export interface Structure {
  /** The pieces in body order. */
  ids: number[];
  /** Their lengths in the body. */
  lengths: number[];
}

export interface Frame {
  /** The body the frame is of. */
  version: number;
  /** The pieces, when they changed. */
  structure: Structure | null;
  pieces: PieceFrame[];
  /** The footnotes section, when it changed; null when there is none. */
  footnotes?: FootnotesFrame | null;
  /** Nothing is left to do: the renders handed over so far make the whole body's. */
  settled: boolean;
  /** Faults met since the last frame. */
  faults: string[];
}

/** Room in offsets for each footnote definition's task items. */
export const DEFINITION_ROOM = 2 ** 26;

/** The pieces around the view that count as in view. */
const NEAR_VIEW = 2;

interface TextFacts {
  rewritten: Rewritten;
  uses: LabelUses;
  guess: LabelDefinitions;
}

interface Parsed {
  input: ParseInput;
  /** Null when the parser failed on it. */
  parse: PieceParse | null;
  /** The piece's text (before the pre-pass) it was made of. */
  text: string;
}

interface Shown {
  parsed: Parsed;
  context: PieceContext | null;
}

interface Piece {
  readonly id: number;
  text: string;
  facts: TextFacts;
  parsed: Parsed | null;
  /** What the page was last handed. */
  shown: Shown | null;
}

interface State {
  input: ParseInput;
  parseStale: boolean;
  context: PieceContext | null;
  renderStale: boolean;
}

interface FootnotesInput {
  order: readonly string[];
  counts: ReadonlyMap<string, number>;
  winners: { id: string; pieceId: number; node: FootnoteDefinition }[];
  links: ReadonlyMap<string, LinkTarget>;
}

export class PreviewModel {
  private version = -1;
  private split: SplitBody | null = null;
  private pieces: Piece[] = [];
  private nextId = 0;
  /** Where each piece stands, by id. */
  private indexOf = new Map<number, number>();
  /** Texts of pieces whose cut did not hold. */
  private readonly joined = new Set<string>();
  private tables: LiveTables | null = null;
  private states: State[] | null = null;
  private definers: Map<string, number[]> | null = null;
  private viewIds: { first: number; last: number } | null = null;
  private busy = false;
  private footnotesShown: FootnotesInput | null = null;
  private footnotesSent = false;
  /** The keys of the items of the footnotes section last handed over: the page holds those. */
  private itemsSent = new Set<string>();
  // What the next frame hands over.
  private structureChanged = false;
  private readonly outbox = new Map<number, PieceFrame>();
  private footnotesOut: FootnotesFrame | null | undefined = undefined;
  private faults: string[] = [];
  private lastSettled = false;

  constructor(private readonly splitter: Splitter = sizedSplitter()) {}

  /** Takes a new body of the note; the work on it is done in the steps after. */
  show(body: string, version: number): void {
    this.version = version;
    if (body === this.split?.body) return;
    const before = this.split?.pieces ?? [];
    const pieces = this.splitter.split(body, this.split ?? undefined, (text) => this.joined.has(text));
    this.split = { body, pieces };
    this.place(before, pieces);
  }

  /** The pieces the page shows, first and last, by id. */
  setView(first: number, last: number): void {
    this.viewIds = { first, last };
  }

  /** While the user is busy, only what is in view is done. */
  setBusy(busy: boolean): void {
    this.busy = busy;
  }

  /** Does the next piece of work; answers false when nothing is left. */
  step(): boolean {
    const work = this.nextWork();
    if (work === null) return false;
    if (work === "footnotes") this.renderFootnotes();
    else this.work(work);
    return true;
  }

  /** Everything is done: what was handed over is the whole body's render. */
  get settled(): boolean {
    return this.nextWork(false) === null;
  }

  /** What changed since the last frame, or null when nothing did. */
  takeFrame(): Frame | null {
    const settled = this.settled;
    const nothing = !this.structureChanged && this.outbox.size === 0 && this.footnotesOut === undefined && this.faults.length === 0;
    if (nothing && settled === this.lastSettled) return null;
    this.lastSettled = settled;
    const frame: Frame = {
      version: this.version,
      structure: this.structureChanged ? { ids: this.pieces.map((piece) => piece.id), lengths: this.pieces.map((piece) => piece.text.length) } : null,
      pieces: [...this.outbox.values()],
      settled,
      faults: this.faults,
    };
    if (this.footnotesOut !== undefined) frame.footnotes = this.footnotesOut;
    this.structureChanged = false;
    this.outbox.clear();
    this.footnotesOut = undefined;
    this.faults = [];
    return frame;
  }

  /** Whether the next frame holds something for the pieces in view. */
  get viewChanged(): boolean {
    if (this.structureChanged) return true;
    const view = this.viewRange();
    for (const id of this.outbox.keys()) {
      const index = this.indexOf.get(id) ?? -1;
      if (index >= view.first && index <= view.last) return true;
    }
    return this.footnotesOut !== undefined && view.last >= this.pieces.length - 1;
  }

  // ------------------------------------------------------------ pieces

  /** Gives each new piece a slot: the old one where a piece only changed, so what it showed stays until its next render. */
  private place(before: readonly BodyPiece[], pieces: readonly BodyPiece[]): void {
    let head = 0;
    while (head < before.length && head < pieces.length && before[head]!.start === pieces[head]!.start && before[head]!.text === pieces[head]!.text) head++;
    let tail = 0;
    while (
      tail < before.length - head &&
      tail < pieces.length - head &&
      before[before.length - 1 - tail]!.text === pieces[pieces.length - 1 - tail]!.text
    ) {
      tail++;
    }
    const middle = this.pieces.slice(head, this.pieces.length - tail);
    const placed = pieces.slice(head, pieces.length - tail).map((bodyPiece, index) => {
      const piece = middle[index];
      if (!piece) return this.newPiece(bodyPiece.text);
      if (piece.text !== bodyPiece.text) {
        piece.text = bodyPiece.text;
        piece.facts = factsOf(bodyPiece.text);
      }
      return piece;
    });
    this.pieces = [...this.pieces.slice(0, head), ...placed, ...this.pieces.slice(this.pieces.length - tail)];
    this.indexOf = new Map(this.pieces.map((piece, index) => [piece.id, index]));
    this.structureChanged ||= placed.length > 0 || middle.length > 0;
    for (const piece of middle.slice(placed.length)) this.outbox.delete(piece.id);
    this.forget();
  }

  private newPiece(text: string): Piece {
    return { id: this.nextId++, text, facts: factsOf(text), parsed: null, shown: null };
  }

  /** What was made of the pieces is made again when next asked for. */
  private forget(): void {
    this.tables = null;
    this.states = null;
    this.definers = null;
  }

  // ------------------------------------------------------------ what is stale

  private currentTables(): LiveTables {
    this.tables ??= makeTables(this.pieces.map((piece) => this.tablePiece(piece)));
    return this.tables;
  }

  private tablePiece(piece: Piece): TablePiece {
    return {
      id: piece.id,
      parse: piece.parsed?.text === piece.text ? piece.parsed.parse : null,
      uses: piece.facts.uses,
      guess: piece.facts.guess,
    };
  }

  private currentStates(): State[] {
    if (this.states) return this.states;
    const tables = this.currentTables();
    this.states = this.pieces.map((_, index) => this.stateOf(index, tables));
    return this.states;
  }

  private stateOf(index: number, tables: Tables): State {
    const piece = this.pieces[index]!;
    const input = parseInputOf(piece, this.pieces[index + 1], index, tables);
    // The source text counts beside the input: a list item's place in it (for ticks) comes from the parse.
    const parseStale = !piece.parsed || piece.parsed.text !== piece.text || !sameParseInput(piece.parsed.input, input);
    const parse = parseStale ? null : piece.parsed!.parse;
    const context = parse ? contextOf(parse, tables, piece.id) : null;
    const shown = piece.shown;
    const renderStale = parseStale || !shown || shown.parsed !== piece.parsed || !sameContext(shown.context, context);
    return { input, parseStale, context, renderStale };
  }

  /**
   * A piece was parsed: it changes what it put in the tables. When only the
   * targets of some links changed there (a definition parsed for the first
   * time), the states of that piece and of the pieces whose parse refers to
   * those links are made again; otherwise every state is.
   */
  private parsedAgain(index: number): void {
    if (!this.tables || !this.states) {
      this.forget();
      return;
    }
    const { moved, inputs } = this.tables.update(index, this.tablePiece(this.pieces[index]!));
    if (inputs) {
      this.states = null;
      return;
    }
    const states = this.states;
    states[index] = this.stateOf(index, this.tables);
    if (moved.size === 0) return;
    this.pieces.forEach((piece, at) => {
      if (at !== index && piece.parsed?.parse?.refs.some((id) => moved.has(id))) states[at] = this.stateOf(at, this.tables!);
    });
  }

  private viewRange(): { first: number; last: number } {
    const last = this.pieces.length - 1;
    if (!this.viewIds) return { first: 0, last: Math.min(last, NEAR_VIEW) };
    const at = (id: number, fallback: number) => this.indexOf.get(id) ?? fallback;
    const first = at(this.viewIds.first, 0);
    const lastInView = Math.max(first, at(this.viewIds.last, first));
    return { first: Math.max(0, first - NEAR_VIEW), last: Math.min(last, lastInView + NEAR_VIEW) };
  }

  /** The next piece to parse or render, or the footnotes section; with `busy`, only what the view waits for. */
  private nextWork(busy = this.busy): number | "footnotes" | null {
    const states = this.currentStates();
    const view = this.viewRange();
    // What defines the labels in view comes first, so they are not rendered before their targets are known.
    const definer = this.definerForView(view, states);
    if (definer !== null) return definer;
    for (let index = view.first; index <= view.last; index++) if (states[index]!.renderStale) return index;
    const footnotesInView = view.last >= this.pieces.length - 1;
    if (!busy) {
      for (let index = view.last + 1; index < states.length; index++) if (states[index]!.renderStale) return index;
      for (let index = view.first - 1; index >= 0; index--) if (states[index]!.renderStale) return index;
    } else if (!footnotesInView) {
      return null;
    }
    return this.footnotesDue() ? "footnotes" : null;
  }

  /** A piece not parsed yet that looks like it defines a label used in view: the links in view need it. */
  private definerForView(view: { first: number; last: number }, states: readonly State[]): number | null {
    const definers = this.currentDefiners();
    let found: number | null = null;
    for (let index = view.first; index <= view.last; index++) {
      const uses = this.pieces[index]!.facts.uses;
      for (const key of [...uses.links.keys(), ...uses.callLabels.keys()]) {
        for (const at of definers.get(key) ?? []) {
          const piece = this.pieces[at]!;
          if (states[at]!.parseStale && piece.parsed?.text !== piece.text && (found === null || at < found)) found = at;
        }
      }
    }
    return found;
  }

  /** The places of the pieces that look like they define each label, by key. */
  private currentDefiners(): ReadonlyMap<string, number[]> {
    if (this.definers) return this.definers;
    const definers = new Map<string, number[]>();
    this.pieces.forEach((piece, at) => {
      for (const key of new Set([...piece.facts.guess.links, ...piece.facts.guess.footnotes])) {
        const places = definers.get(key);
        if (places) places.push(at);
        else definers.set(key, [at]);
      }
    });
    this.definers = definers;
    return definers;
  }

  // ------------------------------------------------------------ work

  private work(index: number): void {
    const piece = this.pieces[index]!;
    const state = this.currentStates()[index]!;
    if (state.parseStale) {
      const parse = this.tryParse(piece, state.input);
      if (parse && !parse.holds && index < this.pieces.length - 1) {
        piece.parsed = { input: state.input, parse, text: piece.text };
        this.rejoin(index);
        return;
      }
      const before = piece.parsed;
      if (parse && before?.parse && before.text === piece.text && onlyLookaheadMoved(before.input, state.input) && sameBlocks(before.parse, parse)) {
        // Both cuts hold and the blocks are the ones it has: what it shows stays.
        before.input = state.input;
        const kept = this.stateOf(index, this.currentTables());
        this.states![index] = kept;
        if (!kept.renderStale) return;
      } else {
        piece.parsed = { input: state.input, parse, text: piece.text };
        this.parsedAgain(index);
      }
    }
    const parsed = piece.parsed!;
    const context = parsed.parse ? contextOf(parsed.parse, this.currentTables(), piece.id) : null;
    const tree = parsed.parse ? this.tryRender(() => pieceHast(parsed.parse!.blocks, context!), piece.text) : null;
    piece.shown = { parsed, context };
    this.outbox.set(piece.id, { id: piece.id, text: parsed.text, tree, key: renderKey(parsed, context, tree) });
    if (this.states) this.states[index] = { ...this.states[index]!, renderStale: false };
  }

  private tryParse(piece: Piece, input: ParseInput): PieceParse | null {
    try {
      return parsePiece(input, piece.facts.rewritten.sourceOffset);
    } catch (error) {
      this.fault(error, piece.text);
      return null;
    }
  }

  private tryRender<T>(render: () => T, source: string): T | null {
    try {
      return render();
    } catch (error) {
      this.fault(error, source);
      return null;
    }
  }

  private fault(error: unknown, source: string): void {
    const head = source.length > 80 ? `${source.slice(0, 80)}…` : source;
    this.faults.push(`${error instanceof Error ? `${error.name}: ${error.message}` : String(error)} (${JSON.stringify(head)})`);
  }

  /** The renderer found the piece's cut does not hold: the body is cut again without it. */
  private rejoin(index: number): void {
    this.joined.add(this.pieces[index]!.text);
    const before = this.split!.pieces;
    const pieces = this.splitter.rejoin(this.split!, index, (text) => this.joined.has(text));
    this.split = { body: this.split!.body, pieces };
    this.place(before, pieces);
  }

  // ------------------------------------------------------------ footnotes

  private footnotesInput(): FootnotesInput {
    const tables = this.currentTables();
    const winners: FootnotesInput["winners"] = [];
    for (const [id, winner] of tables.footnotes) if (winner) winners.push({ id, ...winner });
    const links = new Map<string, LinkTarget>();
    // Without footnotes there is no section, whatever the links are.
    if (tables.order.length > 0) for (const [id, target] of tables.links) if (target) links.set(id, target);
    return { order: tables.order, counts: tables.counts, winners, links };
  }

  private footnotesDue(): boolean {
    return !this.footnotesSent || !sameFootnotesInput(this.footnotesShown!, this.footnotesInput());
  }

  private renderFootnotes(): void {
    const input = this.footnotesInput();
    this.footnotesShown = input;
    this.footnotesSent = true;
    if (input.order.length === 0) {
      this.footnotesOut = null;
      this.itemsSent = new Set();
      return;
    }
    const places = new Map(input.winners.map((winner, place) => [winner.id, place]));
    const footnotes = new Map<string, FootnoteDefinition>();
    for (const winner of input.winners) footnotes.set(winner.id, withItemsAt(winner.node, places.get(winner.id)! * DEFINITION_ROOM));
    const sources = input.winners.map((winner) => ({ pieceId: winner.pieceId, text: this.pieces[this.indexOf.get(winner.pieceId)!]?.text ?? "" }));
    const tree = this.tryRender(() => footnotesHast({ order: input.order, counts: input.counts, footnotes, links: input.links }), sources.map((source) => source.text).join(""));
    const { shell, items } = tree ? splitSection(tree) : { shell: null, items: [] };
    // The section lists the footnotes called that have a definition, in the order of their first call.
    const itemPlaces = input.order.filter((id) => footnotes.has(id)).map((id) => places.get(id)!);
    const frameItems = items.map((item, index): FootnoteItemFrame => {
      const key = hashText(JSON.stringify(item));
      const place = itemPlaces[index] ?? 0;
      return this.itemsSent.has(key) ? { key, place } : { key, place, tree: { type: "root", children: [item] } };
    });
    this.itemsSent = new Set(frameItems.map((item) => item.key));
    const parses = input.winners.map((winner) => this.pieces[this.indexOf.get(winner.pieceId)!]?.parsed);
    this.footnotesOut = {
      shell,
      items: frameItems,
      sources,
      key: hashText([...parses.map((parsed) => (parsed ? parseKey(parsed) : "")), JSON.stringify(shell), ...frameItems.map((item) => item.key)].join("\u0000")),
    };
  }
}

function factsOf(text: string): TextFacts {
  const rewritten = rewriteBody(text);
  return { rewritten, uses: labelUses(rewritten.text), guess: labelDefinitions(text) };
}

function parseInputOf(piece: Piece, next: Piece | undefined, index: number, tables: Tables): ParseInput {
  const { rewritten, uses } = piece.facts;
  const linkStubs: string[] = [];
  for (const [key, label] of uses.links) if (tables.definedLinks.has(key)) linkStubs.push(label);
  const footnoteStubs: string[] = [];
  for (const [key, label] of uses.callLabels) if (tables.definedFootnotes.has(key)) footnoteStubs.push(label);
  return {
    text: rewritten.text,
    lookahead: next ? firstLine(next.facts.rewritten.text) : null,
    first: index === 0 && rewritten.text.charCodeAt(0) === 0xfeff,
    linkStubs,
    footnoteStubs,
  };
}

function contextOf(parse: PieceParse, tables: Tables, pieceId: number): PieceContext {
  const links = new Map<string, LinkTarget | null>();
  for (const id of parse.refs) links.set(id, tables.links.get(id) ?? null);
  return { links, numbering: parse.calls.length > 0 ? numberingOf(tables, pieceId) : { length: 0, called: new Map() } };
}

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((value, index) => value === b[index]);
}

function sameParseInput(a: ParseInput, b: ParseInput): boolean {
  return a.text === b.text && a.lookahead === b.lookahead && a.first === b.first && sameList(a.linkStubs, b.linkStubs) && sameList(a.footnoteStubs, b.footnoteStubs);
}

function onlyLookaheadMoved(a: ParseInput, b: ParseInput): boolean {
  return a.lookahead !== b.lookahead && sameParseInput({ ...a, lookahead: b.lookahead }, b);
}

function sameTarget(a: LinkTarget | null | undefined, b: LinkTarget | null | undefined): boolean {
  return a === b || (!!a && !!b && a.url === b.url && a.title === b.title);
}

function sameContext(a: PieceContext | null, b: PieceContext | null): boolean {
  if (!a || !b) return a === b;
  if (a.links.size !== b.links.size || !sameNumbering(a.numbering, b.numbering)) return false;
  for (const [id, target] of a.links) if (!b.links.has(id) || !sameTarget(target, b.links.get(id))) return false;
  return true;
}

function sameFootnotesInput(a: FootnotesInput, b: FootnotesInput): boolean {
  if (!sameList(a.order, b.order) || a.counts.size !== b.counts.size || a.links.size !== b.links.size || a.winners.length !== b.winners.length) return false;
  for (const [id, count] of a.counts) if (b.counts.get(id) !== count) return false;
  for (const [id, target] of a.links) if (!sameTarget(target, b.links.get(id))) return false;
  return a.winners.every((winner, index) => winner.id === b.winners[index]!.id && winner.node === b.winners[index]!.node);
}

/** A copy of a footnote definition whose list items' offsets are moved by `by`, so a task item tells its definition. */
function withItemsAt(node: FootnoteDefinition, by: number): FootnoteDefinition {
  const copy = (value: Nodes): Nodes => {
    const moved = { ...value } as Nodes;
    if (value.position) {
      moved.position = {
        start: { ...value.position.start, offset: value.position.start.offset! + by },
        end: { ...value.position.end, offset: value.position.end.offset! + by },
      };
    }
    if ("children" in value) (moved as { children: Nodes[] }).children = value.children.map(copy);
    return moved;
  };
  return copy(node) as FootnoteDefinition;
}

/** A hash of a text, to tell renders apart without holding their text twice. */
function hashText(text: string): string {
  let a = 0x811c9dc5;
  let b = 0x9e3779b9;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    a = Math.imul(a ^ code, 0x01000193);
    b = Math.imul(b ^ code, 0x85ebca6b) ^ (b >>> 13);
  }
  return `${(a >>> 0).toString(36)}${(b >>> 0).toString(36)}${text.length.toString(36)}`;
}

/** What a parse was made of, as a short text. */
function parseKey(parsed: Parsed): string {
  const { input } = parsed;
  // The next piece's first line counts: it may change how the piece's last block ends.
  return [hashText(parsed.text), hashText(input.text), hashText(input.lookahead ?? "\u0000"), String(input.first), input.linkStubs.join("\u0001"), input.footnoteStubs.join("\u0001")].join("\u0000");
}

/** What a render shows, as a short text: the same for two renders made of the same inputs. */
function renderKey(parsed: Parsed, context: PieceContext | null, tree: HastRoot | null): string {
  const parts = [parseKey(parsed)];
  if (context) {
    for (const [id, target] of context.links) parts.push(`${id}\u0001${target?.url ?? "\u0000"}\u0001${target?.title ?? ""}`);
    parts.push(`#${context.numbering.length}`);
    for (const [id, { index, count }] of context.numbering.called) parts.push(`${id}:${index}:${count}`);
  }
  if (!tree) parts.push("fault");
  return hashText(parts.join("\u0000"));
}
