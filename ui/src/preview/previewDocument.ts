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
import { bodyReferences, changedLabels, inputsSignature, pieceInputs, type BodyReferences } from "./references";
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
  facts: TextFacts | null;
  /** The labels its text may define, once asked for. */
  defines: LabelDefinitions | null;
  /** What its text may refer to before the pre-pass, once asked for: enough to guess its footnote calls. */
  calls: LabelUses | null;
  shown: ShownRender | null;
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
  private references: BodyReferences | null = null;
  /** The first slot whose part of the references may have changed since they were last told. */
  private dirtyFrom: number | null = 0;
  /** Texts of pieces the renderer found open at their end. */
  private readonly joined = new Set<string>();
  /** The slots that may define each label, until the slots change. */
  private definersIndex: Definers | null = null;
  private footnotesElement: ReactNode = null;
  private footnotesSignature = "";
  private footnotesSerial = 0;
  private structureSnapshot: Structure = { slots: [], footnotes: null, footnotesSerial: 0 };
  private readonly views = new Map<number, SlotView>();
  private readonly slotListeners = new Map<number, Set<() => void>>();
  private readonly structureListeners = new Set<() => void>();
  /** Slots whose view changed in this slice. */
  private readonly changed = new Set<Slot>();
  private structureChanged = false;
  /** Render serials: a footnotes section depends on the renders of its definitions. */
  private readonly serials = new WeakMap<PieceRender, number>();
  private nextSerial = 0;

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
      this.references = null;
      this.dirtyFrom = 0;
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
   * pointing) only the pieces in view and what they refer to.
   */
  work(until: number, busy: boolean): Remaining {
    if (this.body !== null && this.body !== this.split?.body) this.take(this.body);
    // New boxes are laid out after this slice; the pieces in view are known in the next.
    if (this.structureChanged) {
      this.publish();
      return { current: true, later: true };
    }
    const view = this.view();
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
    const settled = this.slots.every((slot) => !needsRender(slot));
    const footnotesInView = view.last >= this.slots.length - 1;
    if (settled && (!busy || footnotesInView)) this.renderFootnotes();
    this.publish();
    const footnotesLeft = settled && this.footnotesDue();
    const current = this.next(view, true) !== null || (footnotesLeft && footnotesInView);
    return { current, later: current || footnotesLeft || this.next(view, false) !== null };
  }

  /** A checkbox of the pieces on screen changed. */
  toggleTask(item: TaskItem, checked: boolean): void {
    let offset = 0;
    let found: number | null = null;
    for (const slot of this.slots) {
      const text = slot.shown?.text ?? slot.text;
      if (slot.shown?.render === item.render) found = offset + item.offset;
      offset += text.length;
    }
    if (found === null) return;
    this.host.toggleTask(found, checked, this.slots.map((slot) => slot.shown?.text ?? slot.text).join(""));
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
      const slot = middle[index] ?? { id: nextSlotId++, text: piece.text, start: 0, facts: null, defines: null, calls: null, shown: null, stale: false };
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
    pieces.forEach((piece, index) => (this.slots[index]!.start = piece.start));
    this.changedFrom(head);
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
    const slot = this.wanted(view, busy);
    return slot && (this.definerFor(slot) ?? slot);
  }

  private wanted(view: { first: number; last: number }, busy: boolean): Slot | null {
    for (let index = view.first; index <= view.last; index++) if (needsRender(this.slots[index]!)) return this.slots[index]!;
    if (busy) return null;
    for (let index = view.last + 1; index < this.slots.length; index++) if (needsRender(this.slots[index]!)) return this.slots[index]!;
    for (let index = view.first - 1; index >= 0; index--) if (needsRender(this.slots[index]!)) return this.slots[index]!;
    return null;
  }

  /** A slot still to render that may define a label `slot` uses and the references do not know, the first in the body. */
  private definerFor(slot: Slot): Slot | null {
    const references = this.references!;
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
    const index = this.slots.indexOf(slot);
    const { rewritten, uses } = this.factsOf(slot);
    const inputs = pieceInputs(uses, this.references!, index);
    const render = renderPiece({
      text: rewritten.text,
      stubs: definitionStubs(inputs.linkLabels, inputs.footnoteLabels),
      links: inputs.links,
      footnotes: inputs.footnotes,
      itemOffset: (offset) => rewritten.sourceOffset(offset),
    });
    this.serials.set(render, this.nextSerial++);
    const before = slot.shown?.render;
    if (before?.empty !== render.empty) this.structureChanged = true;
    // The references took a piece not rendered for its text at a guess; one rendered again, as its last render.
    if (slot.shown?.text !== slot.text || !sameFacts(before, render)) this.changedFrom(index);
    slot.shown = { text: slot.text, rewritten, render, signature: inputsSignature(uses, this.references!, index, render.calls) };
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

  private changedFrom(index: number): void {
    this.dirtyFrom = Math.min(this.dirtyFrom ?? index, index);
  }

  private usesOf(slot: Slot): LabelUses {
    if (slot.facts) return slot.facts.uses;
    return (slot.calls ??= slot.text.includes("[^") ? labelUses(slot.text) : noUses);
  }

  /**
   * The body's references again, when a render or a split may have changed
   * them; a render goes stale when its part changed: a label it uses, or the
   * numbering before it (only from the first slot that changed on).
   */
  private refreshReferences(): void {
    if (this.dirtyFrom === null) return;
    const from = this.dirtyFrom;
    this.dirtyFrom = null;
    const old = this.references;
    const references = bodyReferences(
      this.slots.map((slot) => ({ facts: slot.shown?.render ?? null, current: slot.shown?.text === slot.text, uses: () => this.usesOf(slot) })),
    );
    this.references = references;
    const changed = changedLabels(old, references);
    this.slots.forEach((slot, index) => {
      if (!slot.shown || slot.stale || slot.shown.text !== slot.text) return;
      const { uses } = this.factsOf(slot);
      const numbered = index > from && uses.callLabels.size > 0;
      if (!numbered && ![...changed].some((key) => uses.links.has(key) || uses.callLabels.has(key))) return;
      if (inputsSignature(uses, references, index, slot.shown.render.calls) !== slot.shown.signature) slot.stale = true;
    });
  }

  /** The footnotes section's definitions, and a signature of everything it shows. */
  private footnotesInputs(): { signature: string; sources: FootnoteSource[] } {
    const references = this.references!;
    const sources: FootnoteSource[] = [];
    const parts = [references.after.order.join("\u0001"), [...references.after.counts.values()].join(",")];
    for (const [key, winner] of references.footnotes) {
      const slot = this.slots[winner.piece]!;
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
    for (const [key, { url, title }] of references.links) parts.push(`${key}\u0001${url}\u0001${title ?? ""}`);
    return { signature: parts.join("\u0000"), sources };
  }

  private footnotesDue(): boolean {
    return this.footnotesInputs().signature !== this.footnotesSignature;
  }

  private renderFootnotes(): void {
    const { signature, sources } = this.footnotesInputs();
    if (signature === this.footnotesSignature) return;
    this.footnotesSignature = signature;
    this.footnotesElement = renderFootnotes(this.references!.after, sources, this.references!.links.values());
    this.footnotesSerial = this.nextSerial++;
    this.structureChanged = true;
  }

  private viewOf(slot: Slot): SlotView {
    const render = slot.shown?.render;
    return { element: render?.element ?? null, serial: render ? this.serials.get(render)! : -1, pending: slot.text.length };
  }

  /** Hands what changed in this slice to the boxes. */
  private publish(): void {
    const notify: (() => void)[] = [];
    for (const slot of this.changed) {
      this.views.set(slot.id, this.viewOf(slot));
      for (const listener of this.slotListeners.get(slot.id) ?? []) notify.push(listener);
    }
    this.changed.clear();
    if (this.structureChanged) {
      this.structureChanged = false;
      const ids = new Set(this.slots.map((slot) => slot.id));
      for (const slot of this.slots) if (!this.views.has(slot.id)) this.views.set(slot.id, this.viewOf(slot));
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

/** Two renders that bring the same to the references: the same definitions and the same calls, in the same order. */
function sameFacts(a: PieceRender | undefined, b: PieceRender): boolean {
  if (!a) return b.links.size === 0 && b.footnotes.size === 0 && b.calls.size === 0;
  return (
    sameEntries(a.links, b.links, (p, q) => p.url === q.url && p.title === q.title) &&
    sameEntries(a.footnotes, b.footnotes, () => true) &&
    sameEntries(a.calls, b.calls, (p, q) => p === q)
  );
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
