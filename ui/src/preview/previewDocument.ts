// The preview of one note as pieces that render one at a time, in short
// slices of work between frames, never in the keystroke's own task: a new
// body is only noted when it comes, and the next slice splits it near the
// edit and renders the pieces whose text, or whose part of the body's
// references (./references), changed. The pieces in view go first, with the
// pieces that may define what they refer to; the rest follow, and while the
// user types they wait for a pause. Each piece has a slot that keeps its
// rendered elements on screen until its next render replaces them; a slot
// never rendered shows a box of about its height.

import type { ReactNode } from "react";
import { PIECE_SIZE, rejoinPiece, splitBody, type BodyPiece, type PieceSize, type SplitBody } from "./blocks";
import { definitionStubs, labelDefinitions, labelUses, type LabelDefinitions, type LabelUses } from "./labels";
import { renderFootnotes, renderPiece, type FootnoteSource, type PieceRender, type TaskItem } from "./pieceRender";
import { rewriteBody, type Rewritten } from "./prepass";
import { inputsSignature, pieceInputs, References, type PieceCalls } from "./references";
import type { Remaining } from "./slices";

/** What the slices learn of one text once: its pre-pass and the labels it may use. */
interface TextFacts {
  rewritten: Rewritten;
  uses: LabelUses;
}

interface Definers {
  links: Map<string, Slot[]>;
  footnotes: Map<string, Slot[]>;
}

interface ShownRender {
  text: string;
  rewritten: Rewritten;
  render: PieceRender;
  /** What the render was handed beside its text (./references). */
  signature: string;
}

interface Slot {
  readonly id: number;
  text: string;
  start: number;
  /** Where it stands among the slots. */
  index: number;
  facts: TextFacts | null;
  /** The labels its text may define, once asked for. */
  defines: LabelDefinitions | null;
  /** What its text may refer to before the pre-pass, once asked for: enough to guess its footnote calls. */
  calls: LabelUses | null;
  shown: ShownRender | null;
  /** The render its box was last handed, which may be older than `shown`. */
  onScreen: ShownRender | null;
  /** What it depends on changed since its render. */
  stale: boolean;
}

/** A slot as its box shows it: its rendered elements, or the room kept for them. */
export interface SlotView {
  element: ReactNode;
  /** Tells one render from the next: each render's elements are laid down afresh, as a whole render lays them. */
  serial: number;
  /** Characters of a slot not rendered yet, to keep room for. */
  pending: number;
}

/** The boxes in order: each slot's id and whether its render shows nothing, and the footnotes section's. */
export interface Structure {
  slots: readonly { id: number; empty: boolean }[];
  footnotes: ReactNode;
  /** Tells one render of the footnotes section from the next. */
  footnotesSerial: number;
}

/** What the document asks of the page it is shown on. */
export interface PreviewHost {
  /** The indices of the first and last slot in view (and near it), given the slot ids in order; null when the boxes are not laid out. */
  inView(ids: readonly number[]): { first: number; last: number } | null;
  /** A task checkbox changed: the item's offset in `shownBody`, the body the pieces on screen show. */
  toggleTask(offset: number, checked: boolean, shownBody: string): void;
}

/** The pieces around the view that count as in view. */
const NEAR_VIEW = 2;

/** How far `next` follows a piece to what defines its labels, and on to what defines theirs. */
const DEFINER_DEPTH = 8;

/**
 * Pieces rendered away from the view are handed to their boxes together, at
 * most this often while more are to come, in milliseconds: each hand-over
 * costs the page a layout of the whole preview, which grows with the note.
 */
const FAR_PUBLISH_MS = 60;

/** A note up to this long renders whole when it opens. */
export const RENDER_AT_ONCE = 16 * 1024;

const noUses: LabelUses = { links: new Map(), calls: [], callLabels: new Map() };

const emptyView: SlotView = { element: null, serial: -1, pending: 0 };

let nextSlotId = 0;

function needsRender(slot: Slot): boolean {
  return slot.shown === null || slot.stale || slot.shown.text !== slot.text;
}

export class PreviewDocument {
  private path: string | null = null;
  private body: string | null = null;
  private split: SplitBody | null = null;
  private slots: Slot[] = [];
  private references = new References<Slot>((slot) => slot.index);
  /** The footnote numbering may have changed since it was last told. */
  private numberingDirty = true;
  /** Texts of pieces the renderer found open at their end. */
  private readonly joined = new Set<string>();
  /** The view as the last slice found it. */
  private lastView: { first: number; last: number } | null = null;
  /** Where the search for slots to render below and above the view goes on, for the view it was made for; null when a slot may need rendering again. */
  private hints: { first: number; last: number; below: number; above: number } | null = null;
  /** The slots that may define each label, until the slots change. */
  private definersIndex: Definers | null = null;
  private footnotesElement: ReactNode = null;
  private footnotesSignature = "";
  private footnotesSerial = 0;
  private structureSnapshot: Structure = { slots: [], footnotes: null, footnotesSerial: 0 };
  private readonly views = new Map<number, SlotView>();
  private readonly slotListeners = new Map<number, Set<() => void>>();
  private readonly structureListeners = new Set<() => void>();
  /** Slots whose view changed since the last hand-over to the boxes. */
  private readonly changed = new Set<Slot>();
  private structureChanged = false;
  private publishedAt = 0;
  /** Render serials: a footnotes section depends on the renders of its definitions. */
  private readonly serials = new WeakMap<PieceRender, number>();
  private nextSerial = 0;

  /** How the numbering sees a slot. */
  private readonly callsOf: PieceCalls<Slot> = {
    uses: (slot) => this.usesOf(slot),
    calls: (slot) => (slot.shown && slot.shown.text === slot.text ? slot.shown.render.calls : null),
    mayDefine: (key) => this.definers().footnotes.has(key),
  };

  constructor(
    private readonly host: PreviewHost,
    private readonly wake: () => void,
    private readonly size: PieceSize = PIECE_SIZE,
  ) {}

  /**
   * Takes a body to show; the work on it waits for the next slice. Another
   * note's pieces leave at once: nothing of one note shows beside another.
   */
  show(path: string, body: string): void {
    if (path === this.path && body === this.body) return;
    if (path !== this.path) {
      const first = this.path === null;
      this.path = path;
      this.split = null;
      this.slots = [];
      this.references = new References<Slot>((slot) => slot.index);
      this.numberingDirty = true;
      this.footnotesElement = null;
      this.footnotesSignature = "";
      this.changed.clear();
      this.structureChanged = true;
      if (!first) this.publish();
    }
    this.body = body;
    // A short note opened shows at once, as it does in the editor.
    if (this.slots.length === 0 && body.length <= RENDER_AT_ONCE) this.finish();
    else this.wake();
  }

  /** Does all there is to do now. */
  private finish(): void {
    while (this.work(Infinity, false).later);
  }

  subscribeStructure = (listener: () => void): (() => void) => {
    this.structureListeners.add(listener);
    return () => this.structureListeners.delete(listener);
  };

  structure = (): Structure => this.structureSnapshot;

  subscribeSlot(id: number, listener: () => void): () => void {
    let listeners = this.slotListeners.get(id);
    if (!listeners) this.slotListeners.set(id, (listeners = new Set()));
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
      if (listeners.size === 0) this.slotListeners.delete(id);
    };
  }

  slotView(id: number): SlotView {
    return this.views.get(id) ?? emptyView;
  }

  /**
   * One slice: takes the newest body, then renders pieces, those in view
   * first, until `until` (at least one); with `busy` (the user is typing or
   * pointing) only the pieces in view and what they refer to. Where the
   * view is is asked of the page only after a paint (`painted`): asked
   * between two slices, the page would lay out the last slice's pieces
   * once more.
   */
  work(until: number, busy: boolean, painted = true): Remaining {
    if (this.body !== null && this.body !== this.split?.body) this.take(this.body);
    // New boxes are laid out after this slice; the pieces in view are known in the next.
    if (this.structureChanged) {
      this.publish();
      return { current: true, later: true };
    }
    const last = this.slots.length - 1;
    const view = painted || !this.lastView ? this.view() : { first: Math.min(this.lastView.first, last), last: Math.min(this.lastView.last, last) };
    this.lastView = view;
    let rendered = 0;
    for (;;) {
      this.refreshReferences();
      const next = this.next(view, busy);
      if (!next || (rendered > 0 && performance.now() >= until)) break;
      this.render(next);
      rendered++;
    }
    this.refreshReferences();
    // The section's numbers are the whole body's: it waits for every piece, and while the user types, for a pause unless it is in view.
    const settled = this.next(view, false) === null;
    const footnotesInView = view.last >= this.slots.length - 1;
    if (settled && (!busy || footnotesInView)) this.renderFootnotes();
    const footnotesLeft = settled && this.footnotesDue();
    const current = this.next(view, true) !== null || (footnotesLeft && footnotesInView);
    const later = current || footnotesLeft || this.next(view, false) !== null;
    if (!later || this.structureChanged || this.changedNear(view) || performance.now() - this.publishedAt >= FAR_PUBLISH_MS) this.publish();
    return { current, later };
  }

  /** A checkbox of the pieces on screen changed. */
  toggleTask(item: TaskItem, checked: boolean): void {
    let offset = 0;
    let found: number | null = null;
    for (const slot of this.slots) {
      const text = slot.onScreen?.text ?? slot.text;
      if (slot.onScreen?.render === item.render) found = offset + item.offset;
      offset += text.length;
    }
    if (found === null) return;
    this.host.toggleTask(found, checked, this.slots.map((slot) => slot.onScreen?.text ?? slot.text).join(""));
  }

  /** Splits the body near what changed and gives each piece its slot: one of the old ones where a piece only changed. */
  private take(body: string): void {
    const before = this.split?.pieces ?? [];
    const pieces = splitBody(body, this.size, this.split ?? undefined, (text) => this.joined.has(text));
    this.split = { body, pieces };
    this.placeSlots(before, pieces);
  }

  private placeSlots(before: readonly BodyPiece[], pieces: readonly BodyPiece[]): void {
    let head = 0;
    while (head < before.length && head < pieces.length && before[head]!.start === pieces[head]!.start && before[head]!.text === pieces[head]!.text) head++;
    let tail = 0;
    while (tail < before.length - head && tail < pieces.length - head && before[before.length - 1 - tail]!.text === pieces[pieces.length - 1 - tail]!.text) tail++;
    const middle = this.slots.slice(head, this.slots.length - tail);
    const placed = pieces.slice(head, pieces.length - tail).map((piece, index) => {
      const slot = middle[index] ?? { id: nextSlotId++, text: piece.text, start: 0, index: 0, facts: null, defines: null, calls: null, shown: null, onScreen: null, stale: false };
      if (slot.text !== piece.text) {
        slot.text = piece.text;
        slot.facts = null;
        slot.defines = null;
        slot.calls = null;
        this.changed.add(slot);
      }
      return slot;
    });
    if (placed.length !== middle.length || placed.some((slot, index) => slot !== middle[index])) this.structureChanged = true;
    if (placed.length > 0 || middle.length > 0) this.definersIndex = null;
    this.slots = [...this.slots.slice(0, head), ...placed, ...this.slots.slice(this.slots.length - tail)];
    pieces.forEach((piece, index) => {
      const slot = this.slots[index]!;
      slot.start = piece.start;
      slot.index = index;
    });
    // A slot that left takes its definitions along.
    for (const slot of middle.slice(placed.length)) {
      this.references.define(slot, null);
      this.references.use(slot, null);
    }
    if (placed.length > 0 || middle.length > 0) this.numberingDirty = true;
    this.hints = null;
  }

  private view(): { first: number; last: number } {
    const range = this.host.inView(this.slots.map((slot) => slot.id)) ?? { first: 0, last: 0 };
    return { first: Math.max(0, range.first - NEAR_VIEW), last: Math.min(this.slots.length - 1, range.last + NEAR_VIEW) };
  }

  private factsOf(slot: Slot): TextFacts {
    if (!slot.facts) {
      const rewritten = rewriteBody(slot.text);
      slot.facts = { rewritten, uses: labelUses(rewritten.text) };
    }
    return slot.facts;
  }

  private definesOf(slot: Slot): LabelDefinitions {
    return (slot.defines ??= labelDefinitions(slot.text));
  }

  /** The next slot to render: in view; then (unless busy) below the view, then above it; a slot that may define what it refers to first. */
  private next(view: { first: number; last: number }, busy: boolean): Slot | null {
    let slot = this.wanted(view, busy);
    // What defines its labels may itself need what defines its own.
    for (let depth = 0; slot && depth < DEFINER_DEPTH; depth++) {
      const definer = this.definerFor(slot);
      if (!definer) break;
      slot = definer;
    }
    return slot;
  }

  private wanted(view: { first: number; last: number }, busy: boolean): Slot | null {
    for (let index = view.first; index <= view.last; index++) if (needsRender(this.slots[index]!)) return this.slots[index]!;
    if (busy) return null;
    // Below the view, then above it, from where the last search stopped, when nothing changed since.
    const hints = this.hints?.first === view.first && this.hints.last === view.last ? this.hints : { ...view, below: view.last + 1, above: view.first - 1 };
    this.hints = hints;
    for (; hints.below < this.slots.length; hints.below++) if (needsRender(this.slots[hints.below]!)) return this.slots[hints.below]!;
    for (; hints.above >= 0; hints.above--) if (needsRender(this.slots[hints.above]!)) return this.slots[hints.above]!;
    return null;
  }

  /** A slot still to render that may define a label `slot` uses and the references do not know, the first in the body. */
  private definerFor(slot: Slot): Slot | null {
    const references = this.references;
    const { uses } = this.factsOf(slot);
    let definers: Definers | null = null;
    let first: { slot: Slot; index: number } | null = null;
    const consider = (candidates: readonly Slot[] | undefined) => {
      for (const candidate of candidates ?? []) {
        if (candidate === slot || !needsRender(candidate)) continue;
        const index = this.slots.indexOf(candidate);
        if (!first || index < first.index) first = { slot: candidate, index };
        break;
      }
    };
    for (const key of uses.links.keys()) if (!references.links.has(key)) consider((definers ??= this.definers()).links.get(key));
    for (const key of uses.callLabels.keys()) if (!references.footnotes.has(key)) consider((definers ??= this.definers()).footnotes.get(key));
    return (first as { slot: Slot } | null)?.slot ?? null;
  }

  /** The slots that may define each label, in body order. */
  private definers(): Definers {
    if (this.definersIndex) return this.definersIndex;
    const index: Definers = { links: new Map(), footnotes: new Map() };
    for (const slot of this.slots) {
      const defines = this.definesOf(slot);
      for (const key of defines.links) addTo(index.links, key, slot);
      for (const key of defines.footnotes) addTo(index.footnotes, key, slot);
    }
    return (this.definersIndex = index);
  }

  private render(slot: Slot): void {
    const index = slot.index;
    const { rewritten, uses } = this.factsOf(slot);
    const inputs = pieceInputs(uses, this.references, slot);
    const render = renderPiece({
      text: rewritten.text,
      stubs: definitionStubs(inputs.linkLabels, inputs.footnoteLabels),
      links: inputs.links,
      footnotes: inputs.footnotes,
      itemOffset: (offset) => rewritten.sourceOffset(offset),
    });
    this.serials.set(render, this.nextSerial++);
    const before = slot.shown?.render;
    if ((before?.empty ?? false) !== render.empty) this.structureChanged = true;
    // The numbering took its calls from its last render or, without a current one, at a guess.
    const taken = this.references.callsTaken(slot);
    if (!sameEntries(taken ?? render.calls, render.calls, (p, q) => p === q) || (!taken && render.calls.size > 0)) this.numberingDirty = true;
    if (!sameDefinitions(before, render)) this.references.define(slot, render);
    this.references.use(slot, uses);
    slot.shown = { text: slot.text, rewritten, render, signature: inputsSignature(uses, this.references, slot, render.calls) };
    slot.stale = false;
    this.changed.add(slot);
    if (render.openEnd && index < this.slots.length - 1) this.rejoin(index);
  }

  /** The renderer found the piece open at its end: the body must not be cut there. */
  private rejoin(index: number): void {
    this.joined.add(this.slots[index]!.text);
    const before = this.split!.pieces;
    const pieces = rejoinPiece(this.split!, index, this.size, (text) => this.joined.has(text));
    this.split = { body: this.split!.body, pieces };
    this.placeSlots(before, pieces);
  }

  private usesOf(slot: Slot): LabelUses {
    if (slot.facts) return slot.facts.uses;
    return (slot.calls ??= slot.text.includes("[^") ? labelUses(slot.text) : noUses);
  }

  /**
   * Finds the renders whose part of the references changed since the last
   * time: those that use a label whose winning definition changed, and,
   * when the footnote numbering may have changed, those numbered otherwise.
   */
  private refreshReferences(): void {
    const check = this.references.takeChanged();
    if (this.numberingDirty || this.references.footnotesCameOrWent) {
      this.numberingDirty = false;
      for (const slot of this.references.number(this.slots, this.callsOf)) check.add(slot);
    }
    for (const slot of check) {
      if (!slot.shown || slot.stale || slot.shown.text !== slot.text || this.slots[slot.index] !== slot) continue;
      const { uses } = this.factsOf(slot);
      if (inputsSignature(uses, this.references, slot, slot.shown.render.calls) === slot.shown.signature) continue;
      slot.stale = true;
      this.hints = null;
    }
  }

  /** The footnotes section's definitions, and a signature of everything it shows. */
  private footnotesInputs(): { signature: string; sources: FootnoteSource[] } {
    const references = this.references;
    const sources: FootnoteSource[] = [];
    const parts = [references.after.order.join("\u0001"), [...references.after.counts.values()].join(",")];
    for (const [key, winner] of references.footnotes) {
      const slot = winner.piece;
      // The definition as its piece last rendered it, which may be newer than the references.
      const definition = slot.shown?.render.footnotes.get(key) ?? winner.definition;
      const { start, end } = definition.position!;
      parts.push(`${key}\u0001${slot.shown!.render.source.slice(start.offset, end.offset)}`);
      // A task item of the definition, found in its piece's render as it is when the box is ticked.
      const taskItem = (offset: number) => {
        const now = slot.shown?.render;
        const moved = now?.footnotes.get(key)?.position?.start.offset;
        return now && moved !== undefined ? now.taskItem(offset + moved - start.offset!) : null;
      };
      sources.push({ definition, piece: { taskItem } });
    }
    for (const [key, { definition }] of references.links) parts.push(`${key}\u0001${definition.url}\u0001${definition.title ?? ""}`);
    return { signature: parts.join("\u0000"), sources };
  }

  private footnotesDue(): boolean {
    return this.footnotesInputs().signature !== this.footnotesSignature;
  }

  private renderFootnotes(): void {
    const { signature, sources } = this.footnotesInputs();
    if (signature === this.footnotesSignature) return;
    this.footnotesSignature = signature;
    this.footnotesElement = renderFootnotes(this.references.after, sources, [...this.references.links.values()].map((winner) => winner.definition));
    this.footnotesSerial = this.nextSerial++;
    this.structureChanged = true;
  }

  private viewOf(slot: Slot): SlotView {
    const render = slot.shown?.render;
    return { element: render?.element ?? null, serial: render ? this.serials.get(render)! : -1, pending: slot.text.length };
  }

  /** Whether a slot in view (or near it) changed since the last hand-over. */
  private changedNear(view: { first: number; last: number }): boolean {
    for (const slot of this.changed) if (slot.index >= view.first && slot.index <= view.last && this.slots[slot.index] === slot) return true;
    return false;
  }

  /** Hands what changed since the last hand-over to the boxes. */
  private publish(): void {
    this.publishedAt = performance.now();
    const notify: (() => void)[] = [];
    for (const slot of this.changed) {
      slot.onScreen = slot.shown;
      this.views.set(slot.id, this.viewOf(slot));
      for (const listener of this.slotListeners.get(slot.id) ?? []) notify.push(listener);
    }
    this.changed.clear();
    if (this.structureChanged) {
      this.structureChanged = false;
      const ids = new Set(this.slots.map((slot) => slot.id));
      for (const slot of this.slots) {
        if (this.views.has(slot.id)) continue;
        slot.onScreen = slot.shown;
        this.views.set(slot.id, this.viewOf(slot));
      }
      for (const id of this.views.keys()) if (!ids.has(id)) this.views.delete(id);
      this.structureSnapshot = {
        slots: this.slots.map((slot) => ({ id: slot.id, empty: slot.shown?.render.empty === true })),
        footnotes: this.footnotesElement,
        footnotesSerial: this.footnotesSerial,
      };
      notify.push(...this.structureListeners);
    }
    for (const listener of notify) listener();
  }
}

function addTo<T>(lists: Map<string, T[]>, key: string, item: T): void {
  const list = lists.get(key);
  if (list) list.push(item);
  else lists.set(key, [item]);
}

/** Two renders (or none and one) that define the same, in the same order. */
function sameDefinitions(a: PieceRender | undefined, b: PieceRender): boolean {
  if (!a) return b.links.size === 0 && b.footnotes.size === 0;
  return sameEntries(a.links, b.links, (p, q) => p.url === q.url && p.title === q.title) && sameEntries(a.footnotes, b.footnotes, () => true);
}

function sameEntries<T>(a: ReadonlyMap<string, T>, b: ReadonlyMap<string, T>, same: (x: T, y: T) => boolean): boolean {
  if (a.size !== b.size) return false;
  const others = b.entries();
  for (const [key, value] of a) {
    const [otherKey, other] = others.next().value!;
    if (key !== otherKey || !same(value, other)) return false;
  }
  return true;
}
