// The preview's model against one whole render, on seeded writer-like
// documents and random edits of them: after the edits, with work done
// partly between them as when typing, the view moved and the user busy now
// and then, the settled pieces put side by side must give the markup of the
// whole body rendered by react-markdown in one go. A difference is shrunk
// to a small case and printed.
//
// The test command runs a few hundred documents; a longer run takes more
// (tests/fuzz/preview-differential).
import { Fragment } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import Markdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { draw, randomEdit, writerDocument, type Draw } from "../test/writerDocuments";
import { sizedSplitter, type BodyPiece, type Joined, type Splitter } from "./cuts";
import { forEachLine, isBlank } from "./grammar";
import { allowPreviewUrl } from "./links";
import { rewriteVaultLinks } from "./prepass";
import { FootnotesSection } from "./FootnotesSection";
import { resolveItems } from "./footnoteItems";
import { elementsOf, previewComponents, type PieceScope } from "./previewElements";
import { PreviewModel, type Frame, type PieceFrame } from "./previewModel";
import { boxesApart, type ShownFootnotes } from "./previewScreen";

const DOCUMENTS = Number(process.env.PREVIEW_DIFF_DOCS ?? 240);
const SEED = Number(process.env.PREVIEW_DIFF_SEED ?? 1);

/** The whole body rendered in one go, as the preview rendered before it rendered in pieces. */
function wholeMarkup(body: string): string {
  return renderToStaticMarkup(
    <Markdown remarkPlugins={[remarkGfm]} urlTransform={allowPreviewUrl} components={previewComponents}>
      {rewriteVaultLinks(body)}
    </Markdown>,
  );
}

const noTasks: PieceScope = { taskItem: () => null };

/** What a page holds of the frames: the pieces in order, each one's last render, the footnotes section. */
class Screen {
  ids: number[] = [];
  readonly renders = new Map<number, PieceFrame>();
  footnotes: ShownFootnotes | null = null;

  take(frame: Frame | null): void {
    if (!frame) return;
    for (const fault of frame.faults) throw new Error(`fault: ${fault}`);
    if (frame.structure) this.ids = frame.structure.ids;
    // As the page does, a render with the key of the one held is not taken: the keys must tell renders apart.
    for (const piece of frame.pieces) if (this.renders.get(piece.id)?.key !== piece.key) this.renders.set(piece.id, piece);
    if (frame.footnotes !== undefined && frame.footnotes?.key !== this.footnotes?.key) {
      this.footnotes = frame.footnotes && { ...frame.footnotes, items: resolveItems(frame.footnotes.items, this.footnotes?.items ?? []) };
    }
  }

  markup(): string {
    const boxes = this.ids.map((id) => {
      const render = this.renders.get(id);
      if (!render?.tree) throw new Error(`piece ${id} has no render`);
      return { id, empty: render.tree.children.length === 0, tree: render.tree };
    });
    return renderToStaticMarkup(
      <>
        {boxesApart(boxes).map(({ id, apart }, index) => (
          <Fragment key={id}>
            {apart && "\n"}
            {elementsOf(boxes[index]!.tree)}
          </Fragment>
        ))}
        {this.footnotes && <FootnotesSection footnotes={this.footnotes} scope={noTasks} />}
      </>,
    );
  }
}

interface Case {
  /** How the body is cut: at pieces of a size, or wherever a blank line is (which only the renderer's check of each cut keeps exact). */
  cuts: Cuts;
  /** The bodies one after the other: the first shown, each next one an edit of it. */
  bodies: string[];
  /** Which bodies are compared once settled (the last always is). */
  checked: boolean[];
  /** Seeds the work done between the edits. */
  seed: number;
}

/** Runs a case; answers the first difference, or null. */
function difference(test: Case): string | null {
  const d = draw(test.seed);
  const model = new PreviewModel(splitterOf(test.cuts));
  const screen = new Screen();
  for (let index = 0; index < test.bodies.length; index++) {
    const body = test.bodies[index]!;
    model.show(body, index);
    const last = index === test.bodies.length - 1;
    if (!last && !test.checked[index]) {
      partWork(model, screen, d);
      continue;
    }
    model.setBusy(false);
    while (model.step());
    screen.take(model.takeFrame());
    if (!model.settled) return `body ${index} did not settle`;
    const expected = wholeMarkup(body);
    const actual = screen.markup();
    if (actual !== expected) return `body ${index}:\n  pieces: ${around(actual, firstDifference(actual, expected))}\n  whole:  ${around(expected, firstDifference(actual, expected))}`;
  }
  return null;
}

/** Some of the work on a body, as done between two keys: the view somewhere, the user busy or not. */
function partWork(model: PreviewModel, screen: Screen, d: Draw): void {
  model.setBusy(d.chance(0.5));
  if (screen.ids.length > 0 && d.chance(0.5)) {
    const first = d.below(screen.ids.length);
    model.setView(screen.ids[first]!, screen.ids[Math.min(screen.ids.length - 1, first + d.below(4))]!);
  }
  for (let n = d.below(12); n > 0 && model.step(); n--);
  screen.take(model.takeFrame());
}

/** The text around `at`, for a message. */
function around(text: string, at: number): string {
  return text.slice(Math.max(0, at - 80), at + 120);
}

function firstDifference(a: string, b: string): number {
  let i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  return i;
}

type Cuts = "everywhere" | "small" | "usual" | "after every blank line";

function splitterOf(cuts: Cuts): Splitter {
  if (cuts === "after every blank line") return { split: (body, _, joined) => cutAfterBlankLines(body, joined), rejoin: (split, _, joined) => cutAfterBlankLines(split.body, joined) };
  return sizedSplitter({ everywhere: { min: 0, max: 0 }, small: { min: 32, max: 128 }, usual: undefined }[cuts]);
}

/**
 * Cuts before every line that follows a blank line, whatever is open above
 * it, where the link pre-pass reads the pieces as it reads the whole: what
 * the renderer's check of each cut must make exact.
 */
function cutAfterBlankLines(body: string, joined: Joined): BodyPiece[] {
  const pieces: BodyPiece[] = [];
  let start = 0;
  let previousBlank = false;
  forEachLine(body, 0, (lineStart, lineEnd) => {
    const line = body.slice(lineStart, lineEnd);
    const text = body.slice(start, lineStart);
    if (previousBlank && !isBlank(line) && text && !joined(text) && rewriteVaultLinks(text) + rewriteVaultLinks(body.slice(lineStart)) === rewriteVaultLinks(body.slice(start))) {
      pieces.push({ start, text });
      start = lineStart;
    }
    previousBlank = isBlank(line);
  });
  pieces.push({ start, text: body.slice(start) });
  return pieces;
}

function makeCase(seed: number): Case {
  const d = draw(seed);
  const cuts = (["everywhere", "small", "usual", "after every blank line"] as const)[seed % 4]!;
  let body = writerDocument(d, 200 + d.below(2500));
  const bodies = [body];
  const checked = [d.chance(0.5)];
  for (let n = d.below(7); n > 0; n--) {
    body = randomEdit(d)(body);
    bodies.push(body);
    checked.push(d.chance(0.3));
  }
  return { cuts, bodies, checked, seed };
}

/** A smaller case that still differs: fewer bodies, then fewer lines and letters of each. */
function shrink(test: Case): Case {
  let best = test;
  const fails = (candidate: Case) => {
    try {
      return difference(candidate) !== null;
    } catch {
      return true;
    }
  };
  const tryCase = (candidate: Case) => {
    if (!fails(candidate)) return false;
    best = candidate;
    return true;
  };
  for (let progress = true; progress; ) {
    progress = false;
    for (let i = 0; i < best.bodies.length - 1; i++) {
      const bodies = best.bodies.filter((_, j) => j !== i);
      const checked = best.checked.filter((_, j) => j !== i);
      if (tryCase({ ...best, bodies, checked })) progress = true;
    }
    for (let i = 0; i < best.bodies.length; i++) {
      for (const unit of ["\n", ""]) {
        const parts = best.bodies[i]!.split(unit);
        for (let j = parts.length - 1; j >= 0; j--) {
          const candidate = [...parts.slice(0, j), ...parts.slice(j + 1)].join(unit);
          const bodies = best.bodies.map((body, k) => (k === i ? candidate : body));
          if (tryCase({ ...best, bodies })) {
            progress = true;
            parts.splice(j, 1);
          }
        }
      }
    }
  }
  return best;
}

describe("the preview's pieces against one whole render", () => {
  // Cases long runs found, as they were shrunk.
  test.each<[string, Case]>([
    [
      "a fence left open in a list item keeps its last blank line before a footnote definition, not before a paragraph",
      {
        cuts: "after every blank line",
        bodies: ["* a\n\n  ````python\n  x = 1\n\ns", "* a\n\n  ````python\n  x = 1\n\n[^2]:"],
        checked: [true, true],
        seed: 2718008607,
      },
    ],
  ])("%s", (_, found) => {
    expect(difference(found)).toBeNull();
  });

  // The time allowed bounds a hang, it is not a speed: a long run takes its time.
  test(`${DOCUMENTS} writer-like documents and their edits, from seed ${SEED}`, () => {
    for (let n = 0; n < DOCUMENTS; n++) {
      const test = makeCase(SEED * 1_000_003 + n);
      let found: string | null;
      try {
        found = difference(test);
      } catch (error) {
        found = String(error);
      }
      if (found === null) continue;
      const small = shrink(test);
      let why: string | null;
      try {
        why = difference(small);
      } catch (error) {
        why = String(error);
      }
      throw new Error(`document ${n} differs; shrunk to ${JSON.stringify({ cuts: small.cuts, bodies: small.bodies, checked: small.checked, seed: small.seed })}\n${why}`);
    }
  }, Math.max(600_000, DOCUMENTS * 1_000));
});
