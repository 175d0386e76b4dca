// What the preview shows of a note, between the model that renders it (in
// its worker, ./modelHost) and the boxes on the page: the frames the model
// sends come in as data and are handed to the boxes in slices after the page
// has painted, those in view first. The rest wait until the model has
// finished the body and the user is not busy, and then go in every slice
// until the page is due to paint, so a filling preview costs the page a
// layout per frame and does not compete with the model. While keys keep
// coming in a long note, the preview waits: the new body goes to the model
// once the keys pause, so no key waits for a render of the text it typed and
// the model's work never competes with the editor's. A short note opened is
// rendered at once, in the page, as the editor shows it at once; the model's
// renders that show the same are not handed over again.

import type { Root as HastRoot } from "hast";
import { userTyping, watchBusy } from "./afterPaint";
import { resolveItems, type FootnoteItem } from "./footnoteItems";
import { createModelHost, type ModelHost } from "./modelHost";
import type { FromModel } from "./modelLoop";
import { DEFINITION_ROOM, PreviewModel, type Frame, type FootnotesFrame, type PieceFrame } from "./previewModel";
import type { Remaining } from "./slices";
import { taskOffsetNow } from "./tasks";

/** A note up to this long renders whole when it opens. */
export const RENDER_AT_ONCE = 16 * 1024;

/** The pieces around the view that count as in view. */
const NEAR_VIEW = 2;

/** One box as it shows: a piece's render, or the room kept for it. */
export interface BoxView {
  render: PieceFrame | null;
  /** Characters of the piece, for the room kept while it has no render. */
  pending: number;
}

/** The footnotes section as the page holds it: each item with its tree. */
export interface ShownFootnotes extends Omit<FootnotesFrame, "items"> {
  items: FootnoteItem[];
}

/** The boxes in order, each with whether its render shows nothing, and the footnotes section. */
export interface ScreenStructure {
  boxes: readonly { id: number; empty: boolean }[];
  footnotes: ShownFootnotes | null;
}

/** A task item as a box shows it: the piece, the piece's text the box shows, and the item's offset in it. */
export interface TaskItem {
  pieceId: number;
  text: string;
  offset: number;
}

/** What the screen asks of the page it is shown on. */
export interface ScreenHost {
  /** The indices of the first and last box in view, given the box ids in order; null when the boxes are not laid out. */
  inView(ids: readonly number[]): { first: number; last: number } | null;
  /** A task checkbox changed: the item's offset in `shownBody`, the body the boxes show. */
  toggleTask(offset: number, checked: boolean, shownBody: string): void;
  /** Hands changes to the boxes: the page renders them before `notify` returns. */
  commit(notify: () => void): void;
  /** The screen shows the whole current body exactly, or stopped doing so. */
  settled(settled: boolean): void;
}

const emptyStructure: ScreenStructure = { boxes: [], footnotes: null };
const noBox: BoxView = { render: null, pending: 0 };

/** Each fault is logged once. */
const logged = new Set<string>();
export function logFault(fault: string): void {
  if (logged.has(fault)) return;
  logged.add(fault);
  console.error(`Preview: ${fault}`);
}

/** Serials of the notes shown, across previews: a worker a preview left to the next may still send a frame of its note. */
let notesShown = 0;

export class PreviewScreen {
  private path: string | null = null;
  private note = 0;
  private version = 0;
  /** The bodies sent to the model, by version, until a structure of a later one came. */
  private readonly bodies = new Map<number, string>();
  /** The pieces as the model last told, and the body they cut. */
  private order: { ids: number[]; lengths: number[]; body: string } = { ids: [], lengths: [], body: "" };
  /** Where each piece stands in `order`, by id. */
  private orderIndex = new Map<number, number>();
  private orderShown = true;
  private readonly shown = new Map<number, PieceFrame>();
  private readonly incoming = new Map<number, PieceFrame>();
  private footnotesShown: ShownFootnotes | null = null;
  private footnotesIncoming: ShownFootnotes | null | undefined = undefined;
  /** The body of `version` waits for the keys to pause before it goes to the model. */
  private held = false;
  /** The newest version the model said it had finished. */
  private settledVersion = -1;
  private isSettled = false;
  /** The first and last box in view when the page last told, by id. */
  private lastView: { first: number; last: number } | null = null;
  private toldView: { first: number; last: number } | null = null;
  /** About what handing one render to its box costs the page, in milliseconds. */
  private costPerBox = 1;
  private snapshot: ScreenStructure = emptyStructure;
  private readonly views = new Map<number, BoxView>();
  private readonly boxListeners = new Map<number, Set<() => void>>();
  private readonly structureListeners = new Set<() => void>();
  private readonly model: ModelHost;
  private readonly stopWatching: () => void;

  constructor(
    private readonly host: ScreenHost,
    private readonly wake: () => void,
  ) {
    this.model = createModelHost({
      receive: (message) => this.receive(message),
      restarted: (why) => {
        logFault(why);
        this.restart();
      },
      failed: (why) => logFault(why),
    });
    this.stopWatching = watchBusy((busy) => this.model.post({ type: "busy", busy }));
  }

  stop(): void {
    this.model.stop();
    this.stopWatching();
  }

  /** Takes a body to show; the work on it is done after the next paint. Another note's boxes leave at once. */
  show(path: string, body: string): void {
    const fresh = path !== this.path;
    if (!fresh && this.bodies.get(this.version) === body) return;
    // A held body the model never got is no longer wanted: keeping each would hold one note's length per key.
    if (this.held) this.bodies.delete(this.version);
    this.version++;
    this.bodies.set(this.version, body);
    if (fresh) {
      this.path = path;
      this.note = ++notesShown;
      this.clear();
      if (body.length <= RENDER_AT_ONCE) this.renderAtOnce(body);
    }
    this.held = !fresh && this.waitsForKeys();
    if (!this.held) this.send();
    this.wake();
  }

  /** Keys keep coming in a long note: its new bodies wait until they pause. */
  private waitsForKeys(): boolean {
    return userTyping() && (this.bodies.get(this.version)?.length ?? 0) > RENDER_AT_ONCE;
  }

  private send(): void {
    this.held = false;
    this.model.post({ type: "show", body: this.bodies.get(this.version) ?? "", version: this.version, note: this.note });
  }

  subscribeStructure = (listener: () => void): (() => void) => {
    this.structureListeners.add(listener);
    return () => this.structureListeners.delete(listener);
  };

  structure = (): ScreenStructure => this.snapshot;

  subscribeBox(id: number, listener: () => void): () => void {
    let listeners = this.boxListeners.get(id);
    if (!listeners) this.boxListeners.set(id, (listeners = new Set()));
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
      if (listeners.size === 0) this.boxListeners.delete(id);
    };
  }

  box(id: number): BoxView {
    return this.views.get(id) ?? noBox;
  }

  /** A checkbox of a box changed. */
  toggleTask(item: TaskItem, checked: boolean): void {
    const index = this.orderIndex.get(item.pieceId);
    if (index === undefined) return;
    const texts = this.textsShown();
    const offset = item.text === texts[index] ? item.offset : taskOffsetNow(item.text, texts[index]!, item.offset);
    if (offset === null) return;
    const start = texts.slice(0, index).reduce((sum, text) => sum + text.length, 0);
    this.host.toggleTask(start + offset, checked, texts.join(""));
  }

  /** The task item of the footnotes section at `offset` (its definition's place times the room, plus the offset in its piece). */
  footnoteItem(offset: number): TaskItem | null {
    const source = this.footnotesShown?.sources[Math.floor(offset / DEFINITION_ROOM)];
    return source ? { pieceId: source.pieceId, text: source.text, offset: offset % DEFINITION_ROOM } : null;
  }

  /**
   * One slice: sends a held body on once the keys pause, hands the renders
   * that came for the boxes in view to them, then (unless the user is busy)
   * others until `until`. Where the view is is asked of the page only after
   * a paint (`painted`).
   */
  work(until: number, busy: boolean, painted: boolean): Remaining {
    if (this.held && !this.waitsForKeys()) this.send();
    if (painted || !this.lastView) this.lastView = this.viewShown() ?? this.lastView;
    const view = this.near(this.lastView);
    this.tellView(view);
    const ids = this.order.ids;
    const changed = new Set<number>();
    for (let index = view.first; index <= view.last; index++) if (this.incoming.has(ids[index]!)) changed.add(ids[index]!);
    const footnotesInView = view.last >= ids.length - 1;
    // Renders away from the view wait for the model to finish the body: laying them down meanwhile made the page
    // compete with the model for the machine, which on a busy one slowed the whole fill-in.
    const farReady = this.settledVersion === this.version;
    const far = !busy && farReady;
    if (far) {
      let room = Math.max(1, Math.floor((until - performance.now()) / this.costPerBox));
      for (const id of this.incoming.keys()) {
        if (room-- <= 0) break;
        changed.add(id);
      }
    }
    const footnotes = this.footnotesIncoming !== undefined && (footnotesInView || far);
    if (changed.size > 0 || footnotes || !this.orderShown) this.timed(changed.size, () => this.apply(changed, footnotes, true));
    this.updateSettled();
    let current = footnotesInView && this.footnotesIncoming !== undefined;
    for (const id of this.incoming.keys()) {
      const index = this.orderIndex.get(id) ?? -1;
      current ||= index >= view.first && index <= view.last;
    }
    // Until the model finishes, nothing is left here but what is in view: its last frame wakes the slices again.
    return { current, later: this.held || (farReady && (this.incoming.size > 0 || this.footnotesIncoming !== undefined)) };
  }

  /** Runs `apply` of `count` renders and learns from it what one costs. */
  private timed(count: number, apply: () => void): void {
    const start = performance.now();
    apply();
    if (count > 0) this.costPerBox = 0.7 * this.costPerBox + (0.3 * Math.max(0.05, performance.now() - start)) / count;
  }

  /** The boxes in view, by id, as the page lays them out now. */
  private viewShown(): { first: number; last: number } | null {
    const boxes = this.snapshot.boxes;
    const range = this.host.inView(boxes.map((box) => box.id));
    return range && { first: boxes[range.first]!.id, last: boxes[range.last]!.id };
  }

  // ------------------------------------------------------------ frames

  private receive({ note, frame }: FromModel): void {
    if (note !== this.note) return;
    this.take(frame);
    this.wake();
  }

  private take(frame: Frame): void {
    for (const fault of frame.faults) logFault(fault);
    if (frame.structure) {
      const body = this.bodies.get(frame.version) ?? "";
      for (const version of this.bodies.keys()) if (version < frame.version) this.bodies.delete(version);
      this.order = { ...frame.structure, body };
      this.orderIndex = new Map(frame.structure.ids.map((id, index) => [id, index]));
      this.orderShown = false;
      const ids = new Set(frame.structure.ids);
      for (const id of this.incoming.keys()) if (!ids.has(id)) this.incoming.delete(id);
    }
    for (const piece of frame.pieces) {
      if (this.shown.get(piece.id)?.key === piece.key) this.incoming.delete(piece.id);
      else this.incoming.set(piece.id, piece);
    }
    if (frame.footnotes !== undefined) {
      const footnotes = frame.footnotes && { ...frame.footnotes, items: resolveItems(frame.footnotes.items, this.footnoteItemsHeld()) };
      this.footnotesIncoming = footnotes?.key === this.footnotesShown?.key ? undefined : footnotes;
    }
    this.settledVersion = frame.settled ? frame.version : -1;
  }

  /** The footnote items the page holds: those shown and those of a section that came and is not shown yet. */
  private footnoteItemsHeld(): FootnoteItem[] {
    return [...(this.footnotesIncoming?.items ?? []), ...(this.footnotesShown?.items ?? [])];
  }

  /** A short note's boxes, rendered here at once, all of them. */
  private renderAtOnce(body: string): void {
    const model = new PreviewModel();
    model.show(body, this.version);
    while (model.step());
    const frame = model.takeFrame();
    if (!frame) return;
    this.take({ ...frame, settled: false });
    this.apply(new Set(this.incoming.keys()), this.footnotesIncoming !== undefined, false);
  }

  /** Forgets the note's boxes: another note comes, or the model starts the note afresh. */
  private clear(): void {
    this.order = { ids: [], lengths: [], body: "" };
    this.orderIndex = new Map();
    this.orderShown = false;
    this.shown.clear();
    this.incoming.clear();
    this.footnotesShown = null;
    this.footnotesIncoming = null;
    this.settledVersion = -1;
    this.lastView = null;
    this.toldView = null;
    this.apply(new Set(), true, false);
  }

  private restart(): void {
    const body = this.bodies.get(this.version) ?? "";
    this.clear();
    this.bodies.clear();
    this.bodies.set(this.version, body);
  }

  // ------------------------------------------------------------ boxes

  /** The pieces in view (and near it) by their places in the model's order; the boxes in view may be of an order not shown yet. */
  private near(view: { first: number; last: number } | null): { first: number; last: number } {
    const last = this.order.ids.length - 1;
    if (!view) return { first: 0, last: Math.min(last, NEAR_VIEW) };
    const first = this.orderIndex.get(view.first) ?? 0;
    const end = Math.max(first, this.orderIndex.get(view.last) ?? first);
    return { first: Math.max(0, Math.min(first, last) - NEAR_VIEW), last: Math.min(last, end + NEAR_VIEW) };
  }

  /** Tells the model which pieces are in view, when that changed. */
  private tellView(view: { first: number; last: number }): void {
    const ids = this.order.ids;
    if (ids.length === 0) return;
    const first = ids[view.first]!;
    const last = ids[view.last]!;
    if (this.toldView?.first === first && this.toldView.last === last) return;
    this.toldView = { first, last };
    this.model.post({ type: "view", first, last });
  }

  /**
   * Hands the renders of `ids` (and of the footnotes section) to their
   * boxes, with the pieces' order when it changed; `commit` renders the boxes
   * at once (between tasks), otherwise they render as the page renders next.
   */
  private apply(ids: ReadonlySet<number>, footnotes: boolean, commit: boolean): void {
    const notify = new Set<() => void>();
    let structure = !this.orderShown;
    for (const id of ids) {
      const render = this.incoming.get(id);
      if (!render) continue;
      this.incoming.delete(id);
      const empty = isEmpty(render.tree);
      if (empty !== isEmpty(this.shown.get(id)?.tree ?? null) || !this.views.has(id)) structure = true;
      this.shown.set(id, render);
      this.views.set(id, { render, pending: render.text.length });
      for (const listener of this.boxListeners.get(id) ?? []) notify.add(listener);
    }
    if (footnotes && this.footnotesIncoming !== undefined) {
      this.footnotesShown = this.footnotesIncoming;
      this.footnotesIncoming = undefined;
      structure = true;
    }
    if (structure) {
      this.orderShown = true;
      const { ids: order, lengths } = this.order;
      const present = new Set(order);
      for (const id of [...this.shown.keys()]) if (!present.has(id)) this.shown.delete(id);
      for (const id of [...this.views.keys()]) if (!present.has(id)) this.views.delete(id);
      order.forEach((id, index) => {
        if (!this.views.has(id)) this.views.set(id, { render: null, pending: lengths[index]! });
      });
      this.snapshot = {
        boxes: order.map((id) => ({ id, empty: isEmpty(this.shown.get(id)?.tree ?? null) })),
        footnotes: this.footnotesShown,
      };
      for (const listener of this.structureListeners) notify.add(listener);
    }
    const all = () => notify.forEach((listener) => listener());
    if (notify.size > 0) (commit ? this.host.commit(all) : all());
  }

  private updateSettled(): void {
    const settled = this.settledVersion === this.version && this.incoming.size === 0 && this.footnotesIncoming === undefined && this.orderShown;
    if (settled === this.isSettled) return;
    this.isSettled = settled;
    this.host.settled(settled);
  }

  /** The text each box shows: its render's, or the piece's while it has none. */
  private textsShown(): string[] {
    let start = 0;
    return this.order.ids.map((id, index) => {
      const length = this.order.lengths[index]!;
      const text = this.shown.get(id)?.text ?? this.order.body.slice(start, start + length);
      start += length;
      return text;
    });
  }
}

/** The boxes in order, each with whether the renderer's line break between two blocks stands before it: a box that shows nothing has none. */
export function boxesApart(boxes: readonly { id: number; empty: boolean }[]): { id: number; apart: boolean }[] {
  let blocksBefore = false;
  return boxes.map(({ id, empty }) => {
    const apart = blocksBefore && !empty;
    blocksBefore ||= !empty;
    return { id, apart };
  });
}

function isEmpty(tree: HastRoot | null): boolean {
  return tree !== null && tree.children.length === 0;
}
