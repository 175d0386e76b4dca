// Figures for the preview after one keystroke in a large note: 200 KB of
// Markdown with 50 vault images and 500 tasks. The baseline is react-markdown
// with remark-gfm rendering the same texts alone, in the same run; the goal
// is at most 1.3 times its time per update, with no image asked for again.
import { createElement, type ReactElement } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import Markdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { afterAll, beforeAll, bench, describe } from "vitest";
import { MarkdownPreview } from "../src/preview/MarkdownPreview";

const IMAGES = 50;
const TASKS = 500;
const TARGET_BYTES = 200 * 1024;

function section(k: number): string {
  const lines = [`## Section ${k}`, "", `Paragraph ${k} with **bold**, _emphasis_, \`code\`, a link to [[Note ${k}|note ${k}]] and https://example.com/${k}.`, ""];
  for (let t = 0; t < TASKS / IMAGES; t++) lines.push(`- [${t % 3 === 0 ? "x" : " "}] task ${k}.${t} to finish before the review`);
  lines.push("", `![[image-${k}.png]]`, "", "| key | value |", "| --- | --- |", `| row ${k} | ${k * 7} |`, "");
  return lines.join("\n");
}

function bigNote(): string {
  const sections = Array.from({ length: IMAGES }, (_, k) => section(k)).join("\n");
  const filler: string[] = [];
  let size = new TextEncoder().encode(sections).length;
  for (let k = 0; size < TARGET_BYTES; k++) {
    const line = `Filler paragraph ${k}: a calm line of prose that keeps the note long enough to matter.\n\n`;
    filler.push(line);
    size += line.length;
  }
  // The prose sits between the sections, so a keystroke lands inside the body, not at its end.
  const half = Math.floor(filler.length / 2);
  return filler.slice(0, half).join("") + sections + "\n\n" + filler.slice(half).join("");
}

const text = bigNote();
const middle = Math.floor(text.length / 2);
const keystrokes = [text, text.slice(0, middle) + "a" + text.slice(middle)];
let imageCalls = 0;

window.__larkpen = {
  invoke: async (command: string) => {
    if (command !== "read_vault_image") throw `Command ${command} not found`;
    imageCalls++;
    return "data:image/png;base64,iVBORw0KGgo=";
  },
  registerChannel: () => 0,
  unregisterChannel: () => {},
};

interface Timed {
  root: Root;
  element: (markdown: string) => ReactElement;
  turn: number;
  times: number[];
}

function mount(element: (markdown: string) => ReactElement): Timed {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  flushSync(() => root.render(element(keystrokes[0]!)));
  return { root, element, turn: 0, times: [] };
}

function update(timed: Timed): void {
  timed.turn = 1 - timed.turn;
  const start = performance.now();
  flushSync(() => timed.root.render(timed.element(keystrokes[timed.turn]!)));
  timed.times.push(performance.now() - start);
}

const noop = () => {};
let preview: Timed;
let bare: Timed;
let callsAfterMount = 0;

beforeAll(async () => {
  // Updates here run outside any test's act(); the test set-up switches that check on.
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
  preview = mount((markdown) =>
    createElement(MarkdownPreview, { markdown, notePath: "Notes/big.md", onOpenWiki: noop, onToggleTask: noop }),
  );
  bare = mount((markdown) => createElement(Markdown, { remarkPlugins: [remarkGfm] }, markdown));
  // Let the first loads answer and the images show.
  await new Promise((resolve) => setTimeout(resolve, 50));
  callsAfterMount = imageCalls;
});

afterAll(() => {
  const mean = (timed: Timed) => timed.times.reduce((sum, time) => sum + time, 0) / Math.max(1, timed.times.length);
  // The median stands up better to a busy machine than the mean.
  const median = (timed: Timed) => {
    const sorted = [...timed.times].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)] ?? 0;
  };
  const figures = (timed: Timed) =>
    `${mean(timed).toFixed(1)} ms mean, ${median(timed).toFixed(1)} ms median (${timed.times.length} updates)`;
  console.log(
    [
      `note: ${(new TextEncoder().encode(text).length / 1024).toFixed(0)} KB, ${IMAGES} images, ${TASKS} tasks`,
      `preview update: ${figures(preview)}`,
      `react-markdown alone: ${figures(bare)}`,
      `ratio: ${(mean(preview) / mean(bare)).toFixed(2)} of the means, ${(median(preview) / median(bare)).toFixed(2)} of the medians (goal at most 1.3)`,
      `read_vault_image: ${callsAfterMount} when first shown, ${imageCalls - callsAfterMount} during the updates (goal 0)`,
    ].join("\n"),
  );
  preview.root.unmount();
  bare.root.unmount();
});

describe("preview update after one keystroke", () => {
  bench("MarkdownPreview", () => update(preview), { iterations: 10, warmupIterations: 2 });
  bench("react-markdown alone (baseline)", () => update(bare), { iterations: 10, warmupIterations: 2 });
});
