// Typing in long notes, in the real window: each figure beside its baseline
// in the edit view (the editor alone), measured in the same run on the same
// notes. A burst of KEYS real key presses (default 20), each sent once the
// page has taken the one before, counts from the first press until the
// status bar shows the last and the page has painted it, so work the page
// leaves for later (the preview, the line diff) holds up the keys after it;
// a figure is the median time per key of ROUNDS bursts (default 3).
//   - a key in a 64 KB note, split view against the edit view (goal: at most 1.5x)
//   - a key in a 1 MB note, split view against the edit view (goal: at most 2x)
//   - a 1 MB note opened with a click in the explorer until a key typed into
//     it shows, the median of OPENINGS openings (default 7), split view
//     against the edit view (goal: at most 1.5x)
//   - a key in a 1 MB note in conflict, the line diff open, against the edit view (goal: at most 2x)
import { createRequire } from "node:module";
import { utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../../tests/e2e/support/app.mjs";
import { hasElement, startVaultWindows, waitForNote } from "../../tests/e2e/support/vault.mjs";

// The WebDriver client is the end-to-end tests' own.
const require = createRequire(new URL("../../tests/e2e/package.json", import.meta.url));
const { By, Key } = require("selenium-webdriver");

const KEYS = Number(process.env.KEYS ?? 20);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const OPENINGS = Number(process.env.OPENINGS ?? 7);

/** About `bytes` of an ordinary note: headings, prose, lists with tasks, code and a table now and then. */
function noteText(bytes) {
  const parts = [];
  let size = 0;
  for (let k = 0; size < bytes; k++) {
    const part = [
      `## Section ${k}`,
      "",
      `Paragraph ${k}: a calm line of prose with **bold**, _emphasis_, \`code\` and a link to [[Note ${k}]], long enough to wrap once.`,
      "",
      `- [ ] task ${k}.1 to do before the review`,
      `- [x] task ${k}.2 done`,
      "",
      k % 5 === 0 ? "```js\nconst answer = 42;\n```\n" : `| key | value |\n| --- | --- |\n| row ${k} | ${k * 7} |\n`,
    ].join("\n");
    parts.push(part);
    size += part.length + 1;
  }
  return parts.join("\n");
}

const page = (app, script, ...args) => app.driver.executeScript(script, ...args);

/** The note's length as the status bar shows it. */
const LENGTH = `return Number((document.querySelector(".statusbar span")?.textContent ?? "").replace(/[^0-9]/g, ""));`;

/** Page script: answers once the status bar shows the length and the page has painted since. */
const SHOWN = `
  const [length, done] = arguments;
  const read = () => Number((document.querySelector(".statusbar span")?.textContent ?? "").replace(/[^0-9]/g, ""));
  (function check() {
    if (read() === length) requestAnimationFrame(() => setTimeout(done, 0));
    else setTimeout(check, 1);
  })();`;

async function setViewMode(app, mode) {
  const title = { edit: "编辑模式", split: "双栏模式" }[mode];
  await page(app, `[...document.querySelectorAll("button")].find((b) => b.textContent === "视图")?.click();`);
  await waitFor(`the ${mode} button`, () => page(app, `return document.querySelector('button[title="${title}"]') !== null`));
  await page(app, `document.querySelector('button[title="${title}"]').click();`);
  await waitFor(`the ${mode} view`, () => page(app, `return document.querySelector(".document-body.${mode}") !== null`));
}

/** Puts the cursor at the start of the note with real key presses. */
async function cursorToStart(app) {
  await (await app.driver.findElement(By.css(".cm-content"))).click();
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).perform();
}

/** Milliseconds per key of `count` keys pressed one after the other, until the page shows and has painted the last. */
async function timeBurst(app, count) {
  const length = (await page(app, LENGTH)) + count;
  const start = performance.now();
  await app.driver.actions().sendKeys("x".repeat(count)).perform();
  await app.driver.executeAsyncScript(SHOWN, length);
  return (performance.now() - start) / count;
}

/** The median time per key over ROUNDS bursts of KEYS keys, after one burst that wakes what a fresh view does once. */
async function timeKeys(app) {
  await timeBurst(app, 3);
  const times = [];
  for (let round = 0; round < ROUNDS; round++) times.push(await timeBurst(app, KEYS));
  return times;
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

function report(rows) {
  console.log("figure                                     baseline (edit view)   measured    ratio   goal");
  let met = true;
  for (const { name, baseline, measured, goal } of rows) {
    const ratio = measured / baseline;
    met &&= ratio <= goal;
    console.log(
      `${name.padEnd(42)} ${`${baseline.toFixed(1)} ms`.padStart(12)}        ${`${measured.toFixed(1)} ms`.padStart(10)}   ${ratio.toFixed(2)}x   ${ratio <= goal ? "met" : "MISSED"} (<= ${goal}x)`,
    );
  }
  console.log(met ? "every goal met" : "a goal was missed");
}

const windows = await startVaultWindows();
let app;
try {
  const long = noteText(64 * 1024);
  const huge = noteText(1024 * 1024);
  const prepared = await windows.prepare({ "Start.md": "# Start\n\nA short note.\n", "Long.md": `# Long\n\n${long}\n`, "Huge.md": `# Huge\n\n${huge}\n` });
  const earlier = new Date(Date.now() - 3_600_000);
  for (const path of ["Long.md", "Huge.md"]) utimesSync(join(prepared.vault, path), earlier, earlier);
  app = await windows.open(prepared.dataHome, "Start.md");
  await app.driver.manage().setTimeouts({ script: 600000 });
  console.log(`${KEYS} keys per figure, ${OPENINGS} openings; notes of ${(long.length / 1024).toFixed(0)} KB and ${(huge.length / 1024 / 1024).toFixed(2)} MB`);

  const openNote = async (name) => {
    await page(app, `[...document.querySelectorAll(".tree-note")].find((row) => row.querySelector(".tree-open")?.textContent.startsWith(arguments[0]))?.click();`, name);
    await waitForNote(app, `${name}.md`);
  };
  /** Waits until the preview (when there is one) has rendered the whole note. */
  const settled = async () => {
    let last = -1;
    let same = 0;
    await waitFor("the preview to settle", async () => {
      const size = await page(app, `return document.querySelector("article.markdown-preview")?.childNodes.length ?? 0`);
      same = size === last ? same + 1 : 0;
      last = size;
      return same >= 3;
    }, { timeout: 120000, interval: 200 });
  };
  const keysIn = async (name, mode) => {
    await setViewMode(app, mode);
    await openNote(name);
    await settled();
    await cursorToStart(app);
    return median(await timeKeys(app));
  };
  /** From the click on the note's row until a key typed into the note has been painted, in `mode`. */
  const openAndType = async (mode) => {
    await setViewMode(app, mode);
    await openNote("Start");
    // A real click on the note's row, as the user opens it.
    const row = await app.driver.findElement(By.xpath("//*[contains(@class, 'tree-note')]//*[contains(@class, 'tree-open')][starts-with(., 'Huge')]"));
    const start = performance.now();
    await row.click();
    await waitForNote(app, "Huge.md");
    const length = await page(app, LENGTH);
    await (await app.driver.findElement(By.css(".cm-content"))).click();
    await app.driver.actions().sendKeys("x").perform();
    await app.driver.executeAsyncScript(SHOWN, length + 1);
    return performance.now() - start;
  };
  /** The median opening in each view; the two views take turns, so a busy moment of the machine falls on both. */
  const openings = async () => {
    const times = { edit: [], split: [] };
    for (let round = 0; round < OPENINGS; round++) {
      for (const mode of ["edit", "split"]) times[mode].push(await openAndType(mode));
    }
    return { edit: median(times.edit), split: median(times.split) };
  };

  const rows = [];
  // Edit view and split view take turns, so a busy moment of the machine falls on both.
  const long64 = { edit: await keysIn("Long", "edit"), split: await keysIn("Long", "split") };
  rows.push({ name: "a key in a 64 KB note, split view", baseline: long64.edit, measured: long64.split, goal: 1.5 });
  const mb = { edit: await keysIn("Huge", "edit"), split: await keysIn("Huge", "split") };
  rows.push({ name: "a key in a 1 MB note, split view", baseline: mb.edit, measured: mb.split, goal: 2 });
  const opening = await openings();
  rows.push({ name: "a 1 MB note editable, split view", baseline: opening.edit, measured: opening.split, goal: 1.5 });

  // A conflict: another program changes the note, and the next save finds it.
  await setViewMode(app, "edit");
  await openNote("Huge");
  const baseline = median(await timeKeys(app));
  writeFileSync(join(prepared.vault, "Huge.md"), `# Huge\n\nchanged outside\n\n${huge}\n`);
  const later = new Date(Date.now() + 120_000);
  utimesSync(join(prepared.vault, "Huge.md"), later, later);
  await cursorToStart(app);
  await app.driver.actions().sendKeys("y").perform();
  await waitFor("the line diff", hasElement(app, ".conflict-banner + .diff-panel"), { timeout: 60000 });
  await cursorToStart(app);
  const conflict = median(await timeKeys(app));
  rows.push({ name: "a key in a 1 MB note in conflict, edit view", baseline, measured: conflict, goal: 2 });
  report(rows);
} finally {
  await app?.stop();
  await windows.stop();
}
