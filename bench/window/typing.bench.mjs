// Typing in long notes, in the real window, with real key presses: the
// desktop helper sends each key through XTEST at a fixed pace, as a keyboard
// does, whatever the page is doing, so keys queue when the page is busy. The
// notes are writer's chapters (./chapter.mjs) of 256 KB, 1 MB and 4 MB. Each
// figure runs the split view and the edit view in turns, at rest and under a
// background load of one busy process per core that the bench starts and
// stops itself, ROUNDS times (default 3), and prints the median of the rounds
// with their spread (lowest to highest); the goals compare those medians,
// each against its baseline of the same run.
//   1. 1 MB chapter, typing after its preview filled in, at the top, in the
//      middle and at the end: BURSTS bursts (default 3) of BURST_KEYS keys
//      (default 20) at one every 120 ms, with 2.5 s pauses between them, into
//      one paragraph: key press to its frame (median, 90th percentile, and
//      each burst's median), the longest frame gap while typing, and when the
//      part of the preview in view shows what a burst typed. Goals, split view
//      against the edit view: median <= 1.5x, p90 <= 2x, gap <= 2x + 50 ms;
//      the split view's last burst median <= 1.3x its first; the preview in
//      view within 1 s of each pause; in the edit view, a key at the end
//      <= 1.5x a key at the top.
//   2. 256 KB and 4 MB chapters, one key at a time, a key every 1.5 s,
//      SINGLE_KEYS times (default 8), at rest: key press to its frame and the
//      longest frame gap. Goal: the gap <= 2x + 50 ms.
//   3. a 1 MB chapter never opened before, opened by a click in the explorer,
//      and typed into at once in bursts as in 1, at its top: the goals of 1.
//   4. idle, the cursor in the 1 MB chapter and nothing typed: the web
//      process's CPU time over 10 s (goal: <= 1.2x); for context also with
//      the editor blurred, and in a small note, at rest (CONTEXT_ROUNDS
//      pairs, default 2).
//   5. a 1 MB note in conflict, the line diff open, against the same note
//      without one, both in the edit view, at rest: key press to its frame of
//      BURST_KEYS keys at the 120 ms pace (goal: median <= 2x).
//   6. the preview of the 1 MB and the 4 MB chapters filling in, from the
//      switch to the split view until it shows the whole body (the preview
//      marks that with data-settled="true"; a preview that does not is taken
//      as filled in once it holds the chapter's last line and stays the same
//      size), beside one whole render of the same body in the same page
//      (window.larkpenPreviewProbe), FILL_ROUNDS times (default 2) in turns.
//      Goal: the fill-in <= 1.5x the whole render.
// Key press to frame: the helper prints each press's send time on the
// system's real-time clock; the page stamps, on the same clock, the first
// animation frame after which the typed character is in the editor's text.
// Every round prints the load average and how many processes were runnable
// on average while it ran. A wait that does not end prints "timed out after
// N s"; a view that timed out runs no more rounds of that figure, in a fresh
// window.
//   FIGURES=1,3 picks figures (default all); LOADS=rest,load picks the
//   conditions (default both); ROUNDS, BURSTS, BURST_KEYS, SINGLE_KEYS,
//   CONTEXT_ROUNDS, FILL_ROUNDS as above; SETTLE_S (default 120) bounds the
//   wait for a preview to fill in, WAIT_S (default 30) the wait after the
//   last key. With the defaults a run takes about 50 minutes.
import { execFileSync, spawn } from "node:child_process";
import { readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { availableParallelism, loadavg } from "node:os";
import { join } from "node:path";
import { createRequire } from "node:module";
import { sleep } from "../../tests/e2e/support/app.mjs";
import { startVaultWindows, statusPath } from "../../tests/e2e/support/vault.mjs";
import { CHAPTER_END, PARAGRAPH_END, chapterText, paragraphEnd } from "./chapter.mjs";

// The WebDriver client is the end-to-end tests' own.
const require = createRequire(new URL("../../tests/e2e/package.json", import.meta.url));
const { By } = require("selenium-webdriver");

const setting = (name, fallback) => Number(process.env[name] ?? fallback);
const FIGURES = new Set((process.env.FIGURES ?? "1,2,3,4,5,6").split(",").map(Number));
const LOADS = (process.env.LOADS ?? "rest,load").split(",").map((name) => name === "load");
const ROUNDS = setting("ROUNDS", 3);
const BURSTS = setting("BURSTS", 3);
const BURST_KEYS = setting("BURST_KEYS", 20);
const SINGLE_KEYS = setting("SINGLE_KEYS", 8);
const CONTEXT_ROUNDS = setting("CONTEXT_ROUNDS", 2);
const FILL_ROUNDS = setting("FILL_ROUNDS", 2);
const SETTLE_S = setting("SETTLE_S", 120);
const WAIT_S = setting("WAIT_S", 30);
const PACE_MS = 120;
const BURST_PAUSE_MS = 2500;
const PAUSE_MS = 1500;
const IDLE_S = 10;
const MODES = ["split", "edit"];
/** Where in the chapter a figure types: the first paragraph not typed into yet at or after this share of the text. */
const PLACES = { top: 0, middle: 0.5, end: 0.97 };
const loadName = (loaded) => (loaded ? "under load" : "at rest");

// What a writer types: words and spaces, ending in a letter (a preview drops a paragraph's trailing blank).
const PROSE = " and then the rain came in over the hills where the old road ends at the sea and we";
function typedText(count) {
  const text = PROSE.repeat(Math.ceil(count / PROSE.length)).slice(0, count);
  return text.endsWith(" ") ? `${text.slice(0, -1)}s` : text;
}

const NOTES = {
  small: { path: "Start.md", bytes: 4 * 1024 },
  kb256: { path: "Chapter 256K.md", bytes: 256 * 1024 },
  mb1: { path: "Chapter 1M.md", bytes: 1024 * 1024 },
  mb4: { path: "Chapter 4M.md", bytes: 4 * 1024 * 1024 },
  conflict: { path: "Conflict 1M.md", bytes: 1024 * 1024 },
};
const openedPath = (index) => `Opened ${index + 1}.md`;
const title = (path) => path.replace(/\.md$/, "");

// ---------------------------------------------------------------- the page

/**
 * Page script: puts the cursor at the end of the first paragraph at or after
 * `fraction` of the text that nothing was typed into (its line matches
 * `ending`), and focuses the editor once it has drawn that line (a focus
 * given while the cursor's line is not drawn yet does not hold); answers the
 * paragraph's line and its last words. The editor's view is found from its
 * content element.
 */
const PLACE_CURSOR = `
  const [fraction, ending] = arguments;
  const done = arguments[arguments.length - 1];
  const content = document.querySelector(".cm-content");
  const tile = content?.cmTile ?? content?.cmView;
  const view = tile?.root?.view ?? tile?.rootView?.view;
  if (!view) throw new Error("no editor view");
  const doc = view.state.doc;
  const end = new RegExp(ending);
  for (let number = doc.lineAt(Math.floor(doc.length * fraction)).number; number <= doc.lines; number++) {
    const line = doc.line(number);
    const found = end.exec(line.text);
    if (!found) continue;
    view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
    requestAnimationFrame(() => requestAnimationFrame(() => {
      view.focus();
      done({ line: line.text, tail: found[0], focused: document.activeElement === view.contentDOM && document.hasFocus() });
    }));
    return;
  }
  throw new Error("no paragraph to type into");`;

/**
 * Page script: starts recording, before the keys are sent. An animation
 * frame loop keeps every frame's time; at each frame after the editor's
 * content changed it counts how much of `typed` follows `line` in the
 * editor's lines, and stamps the newly shown characters with the frame. For
 * each of the `needles` (what the text holds after each burst), it looks in
 * what changed in the preview for the needle (with its paragraph in the
 * preview's viewport when `visibleOnly`), and stamps the frame it first shows
 * in. Times are
 * milliseconds on the real-time clock.
 */
const START_RECORDING = `
  const [line, typed, needles, visibleOnly] = arguments;
  window.__typingProbe?.stop();
  const now = () => performance.timeOrigin + performance.now();
  const content = document.querySelector(".cm-content");
  const article = document.querySelector("article.markdown-preview");
  const probe = { typed, needles, frames: [], shown: [], keydowns: [], previewAt: needles.map(() => null), stopped: false };
  let editorChanged = true;
  const editorObserver = new MutationObserver(() => { editorChanged = true; });
  editorObserver.observe(content, { subtree: true, childList: true, characterData: true });
  const changed = [];
  const previewObserver = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === "characterData") changed.push(record.target);
      else changed.push(...record.addedNodes);
    }
  });
  if (needles.length && article) previewObserver.observe(article, { subtree: true, childList: true, characterData: true });
  const onKey = () => probe.keydowns.push(now());
  window.addEventListener("keydown", onKey, true);

  const typedCount = () => {
    let best = 0;
    for (const element of content.querySelectorAll(".cm-line")) {
      const text = element.textContent;
      if (!text.startsWith(line)) continue;
      let count = 0;
      while (count < typed.length && text[line.length + count] === typed[count]) count++;
      best = Math.max(best, count);
    }
    return best;
  };
  const holding = (node, needle) => {
    if (!node.isConnected) return null;
    if (node.nodeType === Node.TEXT_NODE) return node.data.includes(needle) ? node : null;
    if (node.nodeType !== Node.ELEMENT_NODE || !node.textContent.includes(needle)) return null;
    const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) if (text.data.includes(needle)) return text;
    return null;
  };
  // The paragraph that holds the needle is on screen inside the preview's box: the panes keep the same ratio of
  // their heights, so the preview may show the start of a paragraph whose end the editor shows.
  const inView = (text) => {
    const box = (text.parentElement.closest("p, li, td") ?? text.parentElement).getBoundingClientRect();
    const port = article.getBoundingClientRect();
    return box.height > 0 && box.bottom > port.top && box.top < port.bottom;
  };
  const candidates = needles.map(() => null);
  const frame = (time) => {
    if (probe.stopped) return;
    probe.frames.push(performance.timeOrigin + time);
    const at = now();
    if (editorChanged) {
      editorChanged = false;
      const count = typedCount();
      while (probe.shown.length < count) probe.shown.push(at);
    }
    const nodes = changed.splice(0);
    needles.forEach((needle, i) => {
      if (probe.previewAt[i] !== null) return;
      for (let n = nodes.length - 1; n >= 0; n--) {
        const found = holding(nodes[n], needle);
        if (found) { candidates[i] = found; break; }
      }
      const candidate = candidates[i];
      if (candidate?.isConnected && (!visibleOnly || inView(candidate))) probe.previewAt[i] = at;
    });
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  probe.stop = () => {
    probe.stopped = true;
    editorObserver.disconnect();
    previewObserver.disconnect();
    window.removeEventListener("keydown", onKey, true);
  };
  window.__typingProbe = probe;`;

/** Page script: answers the recording once every key and needle showed and `afterMs` passed since the last key, or at `deadline`. */
const FINISH_RECORDING = `
  const [lastPress, afterMs, deadline] = arguments;
  const done = arguments[arguments.length - 1];
  const probe = window.__typingProbe;
  (function check() {
    const now = performance.timeOrigin + performance.now();
    const complete = probe.shown.length >= probe.typed.length && probe.previewAt.every((at) => at !== null);
    if ((complete && now >= lastPress + afterMs) || now >= deadline) {
      probe.stop();
      done({ frames: probe.frames, shown: probe.shown, keydowns: probe.keydowns, previewAt: probe.previewAt });
    } else {
      setTimeout(check, 50);
    }
  })();`;

/**
 * Page script: watches the preview fill in from now on (then runs `then`),
 * and keeps the time it first showed the whole body in
 * window.__fillWatch.doneAt. A preview that marks it (`marked`) says so with
 * data-settled="true" on its article; any other is taken as filled in when
 * it holds the chapter's last line (`ending`) and its text stayed the same
 * size over 300 ms, from the first of those two looks.
 */
const watchFillScript = (then = "") => `
  const [marked, ending] = arguments;
  window.__fillWatch?.stop();
  const now = () => performance.timeOrigin + performance.now();
  const watch = { start: now(), doneAt: null, stopped: false };
  let size = -1;
  let sizeAt = 0;
  const look = () => {
    if (watch.stopped || watch.doneAt !== null) return;
    const article = document.querySelector("article.markdown-preview");
    if (article && marked) {
      if (article.dataset.settled === "true") watch.doneAt = now();
    } else if (article) {
      const text = article.textContent;
      if (!text.includes(ending)) size = -1;
      else if (text.length === size) watch.doneAt = sizeAt;
      else [size, sizeAt] = [text.length, now()];
    }
    setTimeout(look, marked ? 50 : 300);
  };
  watch.stop = () => { watch.stopped = true; };
  window.__fillWatch = watch;
  ${then}
  look();
  return watch.start;`;

/** Page script: the milliseconds of one whole render of the editor's text (the note's body), by the page's probe; null without one. */
const WHOLE_RENDER = `
  const done = arguments[arguments.length - 1];
  const content = document.querySelector(".cm-content");
  const tile = content?.cmTile ?? content?.cmView;
  const view = tile?.root?.view ?? tile?.rootView?.view;
  if (!window.larkpenPreviewProbe || !view) return done(null);
  window.larkpenPreviewProbe.wholeRender(view.state.doc.toString()).then(done, (error) => done({ error: String(error) }));`;

/** Page script: the scroll offsets of the editor and the preview (0 without one). */
const SCROLL_TOPS = `return [".cm-scroller", "article.markdown-preview"].map((pane) => document.querySelector(pane)?.scrollTop ?? 0);`;

// ---------------------------------------------------------------- the window

const cpuTicksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());

/** Every process, by pid: its parent, name and CPU ticks (user and system). */
function processes() {
  const table = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      table.set(Number(name), { parent: Number(fields[1]), comm, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // Ended meanwhile.
    }
  }
  return table;
}

/** The pids below `root`. */
function descendants(root, table = processes()) {
  const below = [];
  for (const [pid, { parent }] of table) if (parent === root) below.push(pid, ...descendants(pid, table));
  return below;
}

/** Seconds of CPU the window's web processes have used so far. */
function webProcessSeconds(pid) {
  const table = processes();
  const web = descendants(pid, table).filter((child) => table.get(child).comm.startsWith("WebKitWebProces"));
  if (web.length === 0) throw new Error("no web process below the window");
  return web.reduce((sum, child) => sum + table.get(child).ticks, 0) / cpuTicksPerSecond;
}

/**
 * Waits until the window's web process is quiet, five seconds in a row under
 * 0.3 s of CPU each (at most 25 s): a note just opened, a preview just filled
 * in or just closed keep the page busy a while after the screen shows them,
 * and the web view paints around a view that moved a few seconds after it
 * moved, after two quiet seconds or more.
 */
async function quiet(pid) {
  const end = Date.now() + 25_000;
  let calm = 0;
  let last = webProcessSeconds(pid);
  while (calm < 5 && Date.now() < end) {
    await sleep(1000);
    const now = webProcessSeconds(pid);
    calm = now - last < 0.3 ? calm + 1 : 0;
    last = now;
  }
}

/**
 * The background load: one busy process per core, started and stopped by
 * the bench, as other programs keep a machine busy. While it runs, the
 * number of runnable processes is sampled, for each round to print.
 */
const backgroundLoad = {
  busy: [],
  samples: [],
  timer: null,
  start() {
    if (this.busy.length) return;
    for (let core = 0; core < availableParallelism(); core++) {
      this.busy.push(spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" }));
    }
  },
  stop() {
    for (const child of this.busy.splice(0)) child.kill("SIGKILL");
  },
  /** Starts sampling how many processes are runnable (the load's instant value). */
  measure() {
    this.samples = [];
    clearInterval(this.timer);
    this.timer = setInterval(() => this.samples.push(Number(readFileSync("/proc/loadavg", "utf8").split(" ")[3].split("/")[0])), 250);
  },
  /** The mean of the samples since `measure`, and stops sampling. */
  measured() {
    clearInterval(this.timer);
    this.timer = null;
    return this.samples.length ? this.samples.reduce((sum, count) => sum + count, 0) / this.samples.length : NaN;
  },
};
process.on("exit", () => backgroundLoad.stop());
for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => process.exit(1));

/** Runs `round` with the background load on (`loaded`) or off; answers its result with the load it ran under. */
async function underLoad(loaded, round) {
  if (loaded) {
    backgroundLoad.start();
    // Every busy process running before anything is measured.
    await sleep(1000);
  } else {
    backgroundLoad.stop();
  }
  backgroundLoad.measure();
  try {
    const result = await round();
    return { ...result, runnable: backgroundLoad.measured(), loadAverage: loadavg()[0] };
  } finally {
    backgroundLoad.measured();
  }
}

/** A wait that did not end. */
class Overdue extends Error {}

/** `promise`, or an Overdue error once `ms` passed: a page that hangs holds the driver's calls, however they are timed. */
function bounded(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Overdue(`timed out after ${Math.round(ms / 1000)} s waiting for ${what}`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/**
 * The one window of the run, replaced when its page stops answering. Each
 * window starts afresh on the small note, which is made the newest, without
 * the page's storage: a page that hung on a note in the split view would
 * hang again if it started where it was left.
 */
function windowSession(windows, { dataHome, vault }) {
  let app = null;
  const session = {
    get app() {
      return app;
    },
    async start() {
      rmSync(join(dataHome, "com.larkpen.desktop", "webview", "data", "localstorage"), { recursive: true, force: true });
      const now = new Date();
      utimesSync(join(vault, NOTES.small.path), now, now);
      app = await windows.launch(dataHome);
      const end = Date.now() + 90_000;
      while (!(await session.path()).endsWith(".md")) {
        if (Date.now() > end) throw new Error("the window showed no note");
        await sleep(100);
      }
      await session.scriptTimeout(WAIT_S * 1000);
      await quiet(app.pid);
      // The pointer rests on the window, which then has the keyboard (there is no window manager).
      const [x, y] = await session.page(
        `const box = document.querySelector(".statusbar").getBoundingClientRect(); return [box.left + 40, box.top + box.height / 2];`,
      );
      app.pointTo(x, y);
    },
    scriptTimeout: (ms) => app.driver.manage().setTimeouts({ script: Math.max(1000, Math.round(ms)) }),
    page: (script, ...args) => bounded(app.driver.executeScript(script, ...args), WAIT_S * 1000, "the page"),
    /** Runs `call` with the driver, within the page's time (or `within` ms). */
    drive: (what, call, within = WAIT_S * 1000) => bounded(call(app.driver), within, what),
    /** The note the status bar shows. */
    path: () => bounded(statusPath(app), WAIT_S * 1000, "the page"),
    async stop() {
      if (!app) return;
      const { pid, driver } = app;
      app = null;
      for (const child of [...descendants(pid), pid]) {
        try {
          process.kill(child, "SIGKILL");
        } catch {
          // Ended already.
        }
      }
      await Promise.race([driver.quit().catch(() => {}), sleep(10_000)]);
    },
  };
  return session;
}

// ---------------------------------------------------------------- figures

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor((list.length - 1) / 2)];
const percentile = (list, share) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.ceil(share * list.length) - 1)];

/** The longest gap between two frames that overlaps `from` to `to` (to the end of the window when the frames stopped before it). */
function longestGap(frames, from, to) {
  let longest = 0;
  for (let i = 1; i < frames.length; i++) {
    if (frames[i] <= from) continue;
    if (frames[i - 1] >= to) break;
    longest = Math.max(longest, frames[i] - frames[i - 1]);
  }
  const last = frames.at(-1) ?? from;
  return last < to ? Math.max(longest, to - last) : longest;
}

/** A round that did not end: every figure of it is beyond the wait. */
const timedOut = (why) => ({ timedOut: why });

function bench(session, prepared) {
  const page = (...args) => session.page(...args);
  // Whether the preview marks the whole body shown (data-settled); found out at the start.
  let marksSettled = false;
  const placeCursor = async (fraction) => {
    const placed = await session.drive("the cursor", (driver) => driver.executeAsyncScript(PLACE_CURSOR, fraction, PARAGRAPH_END.source));
    if (!placed.focused) throw new Error("the editor did not take the focus");
    return placed;
  };

  let mode = null;
  /** Switches the view; with `watch`, starts watching the preview fill in at the click, and answers when that was. */
  const setViewMode = async (wanted, { watch = false } = {}) => {
    if (!watch && mode === wanted && (await page(`return document.querySelector(".document-body.${wanted}") !== null`))) return null;
    const title = { edit: "编辑模式", split: "双栏模式" }[wanted];
    await page(`[...document.querySelectorAll("button")].find((b) => b.textContent === "视图")?.click();`);
    await waitUntil(`the ${wanted} button`, () => page(`return document.querySelector('button[title="${title}"]') !== null`));
    const click = `document.querySelector('button[title="${title}"]').click();`;
    const start = watch ? await page(watchFillScript(click), marksSettled, CHAPTER_END) : await page(click);
    mode = wanted;
    if (!watch) await waitUntil(`the ${wanted} view`, () => page(`return document.querySelector(".document-body.${wanted}") !== null`));
    return start;
  };
  const rowLocator = (path) => By.xpath(`//*[contains(@class, 'tree-note')][.//*[contains(@class, 'tree-open')][. = '${title(path)}']]`);
  const openNote = async (path) => {
    if ((await session.path()) === path) return;
    await page(
      `[...document.querySelectorAll(".tree-note")].find((row) => row.querySelector(".tree-open")?.textContent === arguments[0])?.click();`,
      title(path),
    );
    await waitUntil(`the note ${path}`, async () => (await session.path()) === path, 60_000);
  };
  /** When the watched preview showed the whole body (the page's clock), or null when it did not within SETTLE_S. */
  const filledAt = async () => {
    const end = Date.now() + SETTLE_S * 1000;
    while (Date.now() < end) {
      try {
        const at = await page(`return window.__fillWatch?.doneAt ?? null`);
        if (at !== null) return at;
      } catch (error) {
        // The page did not answer within the script time; it may still.
        if (!(error instanceof Overdue)) throw error;
      }
      await sleep(300);
    }
    await page(`window.__fillWatch?.stop()`).catch(() => {});
    return null;
  };
  /** Shows the note in the view, filled in; false when its preview did not fill in. */
  const show = async (view, path) => {
    // A window replaced after a hang starts again on its own.
    if (!session.app) await session.start();
    // Another note opens in the edit view: a preview shown meanwhile would render the note before it.
    if ((await session.path()) !== path) {
      await setViewMode("edit");
      await openNote(path);
    }
    await setViewMode(view);
    if (view === "edit") return true;
    await page(watchFillScript(), marksSettled, CHAPTER_END);
    return (await filledAt()) !== null;
  };

  /**
   * Types `text` after the cursor was placed, in bursts of `burst` keys at
   * `interval` with `pause` after each burst's last key, recording as above;
   * with `preview`, also when the preview shows what each burst typed (in
   * its view, unless `inView` is false). Answers the figures of one round.
   */
  const typeAndRecord = async (placed, text, interval, { burst = text.length, pause = 0, preview = false, inView = true, afterMs }) => {
    const chunks = [];
    for (let at = 0; at < text.length; at += burst) chunks.push(text.slice(at, at + burst));
    // What the paragraph holds after each burst; a preview leaves a paragraph's trailing blank out.
    const needles = preview ? chunks.map((_, i) => (placed.tail + text.slice(0, (i + 1) * burst)).trimEnd()) : [];
    await page(START_RECORDING, placed.line, text, needles, inView);
    const sent = [];
    const ends = [];
    for (const chunk of chunks) {
      if (ends.length) await sleep(Math.max(0, ends.at(-1) + pause - Date.now()));
      sent.push(...(await session.app.typeKeys(interval, chunk)));
      ends.push(sent.at(-1));
    }
    const lastPress = sent.at(-1);
    const deadline = lastPress + Math.max(afterMs, WAIT_S * 1000);
    let record;
    try {
      const wait = deadline - Date.now() + 10_000;
      await session.scriptTimeout(wait);
      record = await session.drive("the recording", (driver) => driver.executeAsyncScript(FINISH_RECORDING, lastPress, afterMs, deadline), wait + 5000);
    } catch (error) {
      if (error instanceof Overdue) return timedOut(`timed out after ${WAIT_S} s (the page did not answer)`);
      throw error;
    }
    const latencies = sent.map((press, i) => (record.shown[i] ?? Infinity) - press);
    const burstMedians = chunks.map((_, i) => median(latencies.slice(i * burst, (i + 1) * burst)));
    const missing = text.length - record.shown.length;
    const result = {
      latency: median(latencies),
      p90: percentile(latencies, 0.9),
      typingGap: Math.max(...chunks.map((_, i) => longestGap(record.frames, sent[i * burst], ends[i]))),
      afterGap: longestGap(record.frames, lastPress, lastPress + afterMs),
      gap: longestGap(record.frames, sent[0], lastPress + afterMs),
      bursts: burstMedians,
      firstBurst: burstMedians[0],
      lastBurst: burstMedians.at(-1),
      // The slowest burst's wait for the preview in view.
      preview: preview ? Math.max(...record.previewAt.map((at, i) => (at === null ? Infinity : at - ends[i]))) : undefined,
      // How late the page took the keys: a queue before the page shows here.
      keydown: record.keydowns.length ? Math.min(...record.keydowns.map((at, i) => at - sent[i])) : null,
      keydownLate: record.keydowns.length === text.length ? Math.max(...record.keydowns.map((at, i) => at - sent[i])) : Infinity,
    };
    if (missing > 0) result.timedOut = `timed out after ${WAIT_S} s (${missing} of ${text.length} keys not shown)`;
    else if (record.previewAt.includes(null)) result.timedOut = `timed out after ${WAIT_S} s (the preview)`;
    return result;
  };
  /**
   * The bursts of figures 1 and 3 after the cursor was placed. The panes
   * scroll to the same ratio of their height, which puts a paragraph in the
   * preview's view at the top of a chapter only: elsewhere the preview is
   * watched for the typed text wherever it is.
   */
  const bursts = (placed, view, inView = true) =>
    typeAndRecord(placed, typedText(BURSTS * BURST_KEYS), PACE_MS, {
      burst: BURST_KEYS,
      pause: BURST_PAUSE_MS,
      preview: view === "split",
      inView,
      afterMs: 1000,
    });

  /**
   * Runs `round(condition, index)` ROUNDS times (or `rounds`) for each of
   * the conditions, in their order, under the background load when the
   * condition says so; a condition whose round timed out runs no more, and
   * the window is replaced. Answers each condition's results by its key.
   */
  const rounds = async (conditions, round, { rounds: count = ROUNDS } = {}) => {
    const results = new Map(conditions.map((condition) => [condition.key, []]));
    const stopped = new Set();
    for (let index = 0; index < count; index++) {
      for (const condition of conditions) {
        if (stopped.has(condition.key)) continue;
        let result;
        try {
          result = await underLoad(condition.loaded, () => round(condition, index));
        } catch (error) {
          const message = error.message.split("\n")[0];
          result = timedOut(error instanceof Overdue ? message : `failed: ${message}`);
        }
        results.get(condition.key).push(result);
        console.log(`   ${condition.key} ${index + 1}: ${roundLine(result)}`);
        if (result.timedOut) {
          stopped.add(condition.key);
          await session.stop();
          mode = null;
        }
      }
    }
    backgroundLoad.stop();
    return results;
  };
  /** The views at rest and under load (as `loads` says, LOADS by default), in the order the rounds run them. */
  const conditions = (views, extra = [{}], loads = LOADS) =>
    views.flatMap((view) =>
      loads.flatMap((loaded) => extra.map((more) => ({ ...more, view, loaded, key: [view, loadName(loaded), more.place].filter(Boolean).join(", ") }))),
    );

  const unfilled = () => timedOut(`timed out after ${SETTLE_S} s (the preview did not fill in)`);

  return {
    conditions,
    /** Figure 1: bursts at the top, in the middle and at the end of the 1 MB chapter, its preview filled in. */
    async typing() {
      // The views take turns by round; within one, the places and loads follow each other, so a preview fills in once a round.
      const places = Object.keys(PLACES).map((place) => ({ place }));
      return rounds(conditions(MODES, places), async ({ view, place }) => {
        if (!(await show(view, NOTES.mb1.path))) return unfilled();
        const placed = await placeCursor(PLACES[place]);
        await quiet(session.app.pid);
        return bursts(placed, view, place === "top");
      });
    },
    /** Figure 2: single keys with pauses in the note at `path`, at rest. */
    async singleKeys(path) {
      return rounds(conditions(MODES, [{}], [false]), async ({ view }, index) => {
        if (!(await show(view, path))) return unfilled();
        const placed = await placeCursor(0.5 + index * 0.01);
        await quiet(session.app.pid);
        return typeAndRecord(placed, typedText(SINGLE_KEYS), PAUSE_MS, { afterMs: PAUSE_MS });
      });
    },
    /** Figure 3: a note never opened before, opened by a click, typed into at once in bursts. */
    async opening() {
      let next = 0;
      return rounds(conditions(MODES), async ({ view }) => {
        await show(view, NOTES.small.path);
        await quiet(session.app.pid);
        const path = openedPath(next++);
        await session.drive("the click on the note", async (driver) => (await driver.findElement(rowLocator(path))).click());
        await waitUntil(`the note ${path}`, async () => (await session.path()) === path, 60_000);
        // A click into the first paragraph, as the user does, then the cursor to its end.
        const first = By.xpath(`//*[contains(@class, 'cm-line')][contains(., '${paragraphEnd(0, 1)}')]`);
        await session.drive("the click into the note", async (driver) => (await driver.findElement(first)).click());
        return bursts(await placeCursor(0), view);
      });
    },
    /** Figure 4: the web process's CPU seconds over IDLE_S in the note, the editor focused or blurred. */
    async idle(path, { focused = true, rounds: count = ROUNDS, loads = true } = {}) {
      const runs = conditions(MODES, [{}], loads ? LOADS : [false]);
      return rounds(
        runs,
        async ({ view }) => {
          if (!(await show(view, path))) return unfilled();
          await placeCursor(0.5);
          if (!focused) await page(`document.activeElement?.blur()`);
          await quiet(session.app.pid);
          const scrolled = await page(SCROLL_TOPS);
          const before = webProcessSeconds(session.app.pid);
          await sleep(IDLE_S * 1000);
          const cpu = webProcessSeconds(session.app.pid) - before;
          const kept = await page(`return document.hasFocus() && document.activeElement?.classList.contains("cm-content")`);
          // Panes that scroll by themselves repaint all the time.
          const drift = (await page(SCROLL_TOPS)).map((top, pane) => Math.round(top - scrolled[pane]));
          return { cpu, focusLost: focused && !kept, drift };
        },
        { rounds: count },
      );
    },
    /** Figure 5: typing in a 1 MB note in conflict (the line diff open) against the same note without one, in the edit view, at rest. */
    async conflict() {
      const runs = ["conflict", "edit"].map((view) => ({ view, loaded: false, key: view }));
      return rounds(runs, async ({ view }, index) => {
        await show("edit", NOTES.conflict.path);
        if (view === "conflict") {
          // Another program changes the note; the next save finds it.
          const file = join(prepared.vault, NOTES.conflict.path);
          writeFileSync(file, `changed outside ${index}\n\n${readFileSync(file, "utf8")}`);
          const later = new Date(Date.now() + 120_000 * (index + 1));
          utimesSync(file, later, later);
          await placeCursor(0.3);
          await session.app.typeKeys(PACE_MS, "y");
          await waitUntil("the line diff", () => page(`return document.querySelector(".conflict-banner + .diff-panel") !== null`), 60_000);
        }
        const placed = await placeCursor(0.5 + index * 0.01);
        await quiet(session.app.pid);
        const result = await typeAndRecord(placed, typedText(BURST_KEYS), PACE_MS, { afterMs: 1000 });
        if (view === "conflict" && !result.timedOut) {
          // Keep this text, so the next round starts without a conflict.
          await page(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "保留并覆盖").click();`);
          await waitUntil("the confirmation", () => page(`return document.querySelector(".confirm-danger") !== null`));
          await page(`document.querySelector(".confirm-danger").click();`);
          await waitUntil("the conflict to close", async () => !(await page(`return document.querySelector(".conflict-banner") !== null`)), 60_000);
        }
        return result;
      });
    },
    /**
     * Figure 6: the note's preview filling in from the switch to the split
     * view, and then one whole render of the same body in the same page.
     */
    async fillIn(path) {
      return rounds(
        LOADS.map((loaded) => ({ loaded, key: loadName(loaded) })),
        async () => {
          await show("edit", path);
          await placeCursor(0);
          await quiet(session.app.pid);
          const start = await setViewMode("split", { watch: true });
          const done = await filledAt();
          if (done === null) return unfilled();
          await quiet(session.app.pid);
          await session.scriptTimeout(SETTLE_S * 1000);
          const whole = await session.drive("the whole render", (driver) => driver.executeAsyncScript(WHOLE_RENDER), SETTLE_S * 1000);
          await session.scriptTimeout(WAIT_S * 1000);
          if (typeof whole !== "number") return { fill: done - start, timedOut: whole ? `failed: ${whole.error}` : "failed: the page has no preview probe" };
          return { fill: done - start, whole };
        },
        { rounds: FILL_ROUNDS },
      );
    },
    /** Whether the preview marks its article data-settled="true" once it shows the whole body: looks in the small note's preview. */
    async previewMarksSettled() {
      await show("split", NOTES.small.path);
      const end = Date.now() + 15_000;
      while (Date.now() < end && !marksSettled) {
        marksSettled = await page(`return document.querySelector("article.markdown-preview")?.dataset.settled === "true"`);
        if (!marksSettled) await sleep(200);
      }
      return marksSettled;
    },
    /** Checks that keys reach the page and that its clock is the tool's; prints what it found. */
    async clocks() {
      await show("edit", NOTES.small.path);
      const before = Date.now();
      const [pageNow, origin] = await page(`return [Date.now(), performance.timeOrigin + performance.now()]`);
      const after = Date.now();
      const placed = await placeCursor(0);
      const result = await typeAndRecord(placed, "abc", PACE_MS, { afterMs: 200 });
      if (result.timedOut || result.keydown === null) throw new Error("typed keys did not reach the editor: does the window have the keyboard?");
      const inside = pageNow >= before - 1 && pageNow <= after + 1;
      const agree = inside && Math.abs(origin - pageNow) <= 2 && result.keydown >= -1;
      console.log(
        `clocks: the page's Date.now() fell ${inside ? "inside" : "OUTSIDE"} the bench's ${after - before} ms round trip; ` +
          `its timeOrigin + now() was ${(origin - pageNow).toFixed(1)} ms from its Date.now(); ` +
          `every keydown came ${result.keydown.toFixed(1)} ms or more after the helper sent its key: ${agree ? "the clocks agree" : "THE CLOCKS DISAGREE"}`,
      );
    },
  };
}

async function waitUntil(what, check, timeout = 15_000) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out after ${timeout / 1000} s waiting for ${what}`);
    await sleep(50);
  }
}

// ---------------------------------------------------------------- report

const ms = (value) => (value >= 10_000 ? `${(value / 1000).toFixed(1)} s` : `${value.toFixed(0)} ms`);
const seconds = (value) => `${value.toFixed(2)} s`;

/** The median of the rounds' values with their spread, or why there is none. */
function summary(results, key, format = ms) {
  // A round that timed out counts as beyond every other.
  const values = results.map((result) => result[key] ?? (result.timedOut ? Infinity : undefined)).filter((value) => value !== undefined);
  if (values.length === 0) return { value: NaN, text: "—" };
  const value = median(values);
  const finite = values.filter(Number.isFinite);
  const why = results.find((result) => result.timedOut)?.timedOut ?? "";
  if (!Number.isFinite(value)) return { value, text: why || "timed out" };
  const top = Math.max(...values);
  const spread = `${format(Math.min(...finite))}–${Number.isFinite(top) ? format(top) : "timed out"}`;
  return { value, text: values.length === 1 ? `${format(value)} (1 round)` : `${format(value)} (${spread}, ${values.length} rounds)` };
}

/** One round's figures on a line, as they come. */
function roundLine(result) {
  const parts = [];
  if (result.timedOut) parts.push(result.timedOut);
  if (result.cpu !== undefined) {
    parts.push(`web process CPU ${seconds(result.cpu)}${result.focusLost ? " (the page had no focus)" : ""}`);
    const [editor, preview] = result.drift;
    if (editor || preview) parts.push(`the panes scrolled by themselves meanwhile: editor ${editor} px, preview ${preview} px`);
  }
  if (result.latency !== undefined) parts.push(`key press to frame ${ms(result.latency)}, p90 ${ms(result.p90)}`, `keydown up to ${ms(result.keydownLate)} late`);
  if (result.bursts?.length > 1) parts.push(`burst medians ${result.bursts.map(ms).join(", ")}`);
  if (result.gap !== undefined) parts.push(`frame gaps ${ms(result.typingGap)} typing, ${ms(result.afterGap)} after`);
  if (Number.isFinite(result.preview)) parts.push(`preview in view ${ms(result.preview)} after a burst at most`);
  if (result.fill !== undefined) parts.push(`filled in after ${ms(result.fill)}`);
  if (result.whole !== undefined) parts.push(`one whole render ${ms(result.whole)}`);
  if (result.runnable !== undefined) parts.push(`load average ${result.loadAverage.toFixed(1)}, ${result.runnable.toFixed(1)} runnable`);
  return parts.join("; ");
}

const loads = () => loadavg().map((load) => load.toFixed(1)).join(" ");

function table(heading, rows) {
  console.log(`\n${heading}   [load average ${loads()}]`);
  const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => row[column]?.length ?? 0)));
  for (const row of rows) console.log(`  ${row.map((cell, column) => cell.padEnd(widths[column])).join("   ")}`.trimEnd());
}

const goals = [];
/** A goal: `measured` against `limit` (computed from the baseline); `ratio` prints the measured / baseline ratio beside it. */
function goal(name, measured, baseline, limit, limitText) {
  const met = Number.isFinite(measured.value) && Number.isFinite(limit) && measured.value <= limit;
  const ratio = Number.isFinite(measured.value) && baseline && baseline.value > 0 ? ` ${(measured.value / baseline.value).toFixed(2)}x` : "";
  goals.push({ name, text: `${measured.text}${baseline ? `   against ${baseline.text}` : ""}`, ratio, met, limitText });
}

function printGoals() {
  if (goals.length === 0) return;
  console.log("\ngoals (each against its baseline of the same run)");
  const width = Math.max(...goals.map(({ name }) => name.length));
  for (const { name, text, ratio, met, limitText } of goals) {
    console.log(`  ${name.padEnd(width)}   ${met ? "met" : "MISSED"} (${limitText})${ratio}   ${text}`);
  }
  console.log(goals.every(({ met }) => met) ? "every goal met" : `${goals.filter(({ met }) => !met).length} of ${goals.length} goals missed`);
}

// ---------------------------------------------------------------- the run

/**
 * The rows and goals of one typing condition (figures 1 and 3): `split` and
 * `edit` are the rounds of the two views; `inView` tells whether the preview
 * was watched in its view (else anywhere in it, for context).
 */
function typingFigure(label, split, edit, inView = true) {
  const both = (key) => [summary(split, key), summary(edit, key)];
  const [latency, p90, typingGap, firstBurst, lastBurst] = ["latency", "p90", "typingGap", "firstBurst", "lastBurst"].map(both);
  const preview = summary(split, "preview");
  const runnable = both("runnable").map(({ value }) => (Number.isFinite(value) ? value.toFixed(1) : "—"));
  const burstRows = Array.from({ length: BURSTS }, (_, i) => {
    const of = (results) => summary(results.map((result) => ({ ...result, burst: result.bursts?.[i] })), "burst").text;
    return [`burst ${i + 1}, median`, of(split), of(edit)];
  });
  table(`${label}       split view / edit view`, [
    ["key press to its frame, median", latency[0].text, latency[1].text],
    ["key press to its frame, p90", p90[0].text, p90[1].text],
    ...burstRows,
    ["longest frame gap while typing", typingGap[0].text, typingGap[1].text],
    [inView ? "the preview in view shows a burst, after its last key" : "the preview (out of view) shows a burst, after its last key", preview.text],
    ["processes runnable on average, median", ...runnable],
  ]);
  goal(`${label}: key press to frame median`, latency[0], latency[1], 1.5 * latency[1].value, "<= 1.5x");
  goal(`${label}: key press to frame p90`, p90[0], p90[1], 2 * p90[1].value, "<= 2x");
  goal(`${label}: longest frame gap while typing`, typingGap[0], typingGap[1], 2 * typingGap[1].value + 50, "<= 2x + 50 ms");
  goal(`${label}: split view, last burst median against the first`, lastBurst[0], firstBurst[0], 1.3 * firstBurst[0].value, "<= 1.3x");
  if (inView) goal(`${label}: the preview in view after a pause`, preview, null, 1000, "<= 1 s");
}

const windows = await startVaultWindows();
let session;
const began = Date.now();
try {
  const files = Object.fromEntries(Object.values(NOTES).map(({ path, bytes }) => [path, chapterText(bytes, title(path))]));
  const opened = FIGURES.has(3) ? 2 * LOADS.length * ROUNDS : 0;
  for (let i = 0; i < opened; i++) files[openedPath(i)] = chapterText(NOTES.mb1.bytes, title(openedPath(i)));
  const prepared = await windows.prepare(files);
  // Older than the start, so the note opened at start is the small one (the explorer lists the newest first).
  const earlier = new Date(Date.now() - 3_600_000);
  for (const path of Object.keys(files)) if (path !== NOTES.small.path) utimesSync(join(prepared.vault, path), earlier, earlier);
  session = windowSession(windows, prepared);
  const run = bench(session, prepared);
  const size = (path) => `${(files[path].length / 1024).toFixed(0)} KB`;
  console.log(
    `chapters of ${["kb256", "mb1", "mb4"].map((key) => size(NOTES[key].path)).join(", ")}; ${ROUNDS} rounds per figure, ` +
      `split view then edit view in turns, ${LOADS.map(loadName).join(" and ")} ` +
      `(the load: ${availableParallelism()} busy processes, one per core); load average ${loads()}`,
  );
  await run.clocks();
  const marked = await run.previewMarksSettled();
  console.log(
    marked
      ? "the preview marks the whole body shown (data-settled): a preview is filled in once it says so"
      : "the preview does not mark the whole body shown: a preview is filled in once it holds the chapter's last line and keeps its size",
  );

  if (FIGURES.has(1)) {
    const results = await run.typing();
    const rounds = (view, loaded, place) => results.get(run.conditions([view], [{ place }]).find((c) => c.loaded === loaded).key);
    for (const loaded of LOADS) {
      for (const place of Object.keys(PLACES)) {
        const label = `1. ${size(NOTES.mb1.path)} chapter, ${place}, ${loadName(loaded)}`;
        typingFigure(label, rounds("split", loaded, place), rounds("edit", loaded, place), place === "top");
      }
      const [top, end] = ["top", "end"].map((place) => summary(rounds("edit", loaded, place), "latency"));
      goal(`1. edit view, ${loadName(loaded)}: a key at the end against a key at the top, median`, end, top, 1.5 * top.value, "<= 1.5x");
    }
  }
  if (FIGURES.has(2)) {
    for (const key of ["kb256", "mb4"]) {
      const results = await run.singleKeys(NOTES[key].path);
      const [split, edit] = [...results.values()];
      const [latency, gap] = ["latency", "gap"].map((name) => [summary(split, name), summary(edit, name)]);
      table(`2. ${size(NOTES[key].path)} chapter, one key every ${PAUSE_MS} ms, ${SINGLE_KEYS} keys, at rest       split view / edit view`, [
        ["key press to its frame, median", latency[0].text, latency[1].text],
        ["longest frame gap", gap[0].text, gap[1].text],
      ]);
      goal(`2. ${key === "kb256" ? "256 KB" : "4 MB"} chapter, one key at a time: longest frame gap`, gap[0], gap[1], 2 * gap[1].value + 50, "<= 2x + 50 ms");
    }
  }
  if (FIGURES.has(3)) {
    const results = await run.opening();
    for (const loaded of LOADS) {
      const of = (view) => results.get(run.conditions([view]).find((c) => c.loaded === loaded).key);
      typingFigure(`3. a ${size(NOTES.mb1.path)} chapter opened by a click, typed into at once, ${loadName(loaded)}`, of("split"), of("edit"));
    }
  }
  if (FIGURES.has(4)) {
    const rows = [];
    for (const [label, path, options] of [
      ["1 MB chapter, the editor focused", NOTES.mb1.path, {}],
      ["1 MB chapter, the editor blurred", NOTES.mb1.path, { focused: false, rounds: CONTEXT_ROUNDS, loads: false }],
      ["a small note, the editor focused", NOTES.small.path, { rounds: CONTEXT_ROUNDS, loads: false }],
    ]) {
      const results = await run.idle(path, options);
      for (const loaded of options.loads === false ? [false] : LOADS) {
        const of = (view) => results.get(run.conditions([view], [{}], [loaded])[0].key) ?? [];
        const cpu = [summary(of("split"), "cpu", seconds), summary(of("edit"), "cpu", seconds)];
        const lost = [...of("split"), ...of("edit")].some((result) => result.focusLost) ? " (the page had no focus)" : "";
        rows.push([`${label}, ${loadName(loaded)}${lost}`, cpu[0].text, cpu[1].text]);
        if (path === NOTES.mb1.path && options.focused !== false) {
          goal(`4. idle, the cursor in a 1 MB chapter, ${loadName(loaded)}: web process CPU`, cpu[0], cpu[1], 1.2 * cpu[1].value, "<= 1.2x");
        }
      }
    }
    table(`4. idle for ${IDLE_S} s, the web process's CPU time       split view / edit view`, rows);
  }
  if (FIGURES.has(5)) {
    const results = await run.conflict();
    const latency = [summary(results.get("conflict"), "latency"), summary(results.get("edit"), "latency")];
    table(`5. a 1 MB note, ${BURST_KEYS} keys at one every ${PACE_MS} ms, edit view, at rest       in conflict (line diff) / no conflict`, [
      ["key press to its frame, median", latency[0].text, latency[1].text],
    ]);
    goal("5. a 1 MB note in conflict, the line diff open: key press to frame median", latency[0], latency[1], 2 * latency[1].value, "<= 2x");
  }
  if (FIGURES.has(6)) {
    for (const key of ["mb1", "mb4"]) {
      const results = await run.fillIn(NOTES[key].path);
      const rows = [];
      for (const loaded of LOADS) {
        const rounds = results.get(loadName(loaded));
        const [fill, whole] = [summary(rounds, "fill"), summary(rounds, "whole")];
        rows.push([loadName(loaded), fill.text, whole.text]);
        goal(`6. ${size(NOTES[key].path)} chapter, ${loadName(loaded)}: the whole preview current against one whole render`, fill, whole, 1.5 * whole.value, "<= 1.5x");
      }
      table(`6. the preview of a ${size(NOTES[key].path)} chapter filling in, from the switch to the split view       fill-in / one whole render`, rows);
    }
  }

  printGoals();
  console.log(`the run took ${((Date.now() - began) / 60_000).toFixed(1)} minutes`);
} finally {
  backgroundLoad.stop();
  await session?.stop();
  await windows.stop();
}
