// What the page adds to a long streamed answer, in the real window: a reply
// of about 2 MB in 20,000 deltas from the stand-in's model endpoint, taken
// once by a bare channel that only counts its messages (the baseline: the
// back end's streaming, the shell and the channel delivery) and once by the
// quick-actions panel (the streaming client, the visible text taken out of the
// response, the result rendered), each timed in the page from the call to the
// answer. Rounds alternate; the best and the median of each are printed with
// their ratios.
// The goal: the panel within 1.20x of the bare channel.
import { waitFor } from "../../tests/e2e/support/app.mjs";
import { startVaultWindows, waitForNote } from "../../tests/e2e/support/vault.mjs";

const DELTAS = Number(process.env.DELTAS ?? 20000);
const DELTA_BYTES = 100;
const ROUNDS = Number(process.env.ROUNDS ?? 5);

/** The delta texts: ASCII lines of DELTA_BYTES bytes, each numbered. */
function deltas() {
  const filler = "the quick brown fox jumps over the lazy dog ".repeat(3);
  return Array.from({ length: DELTAS }, (_, i) => `${i} ${filler}`.slice(0, DELTA_BYTES - 1) + "\n");
}

function scriptedChunks(pieces) {
  // About what a model endpoint sends: a few events per network read.
  const perChunk = 8;
  const event = (value) => `data: ${JSON.stringify(value)}\n\n`;
  const chunks = [];
  for (let i = 0; i < pieces.length; i += perChunk) {
    chunks.push(pieces.slice(i, i + perChunk).map((delta) => event({ type: "response.output_text.delta", delta })).join(""));
  }
  const text = pieces.join("");
  const response = { id: "resp_bench", status: "completed", output: [{ type: "message", content: [{ type: "output_text", text }] }] };
  chunks.push(event({ type: "response.completed", response }) + "data: [DONE]\n\n");
  return chunks;
}

// Page script: the bare channel; answers the time and the messages counted.
const BARE = `
  const [request, done] = arguments;
  const bridge = window.__larkpen;
  let messages = 0;
  const id = bridge.registerChannel(() => { messages += 1; });
  const start = performance.now();
  bridge.invoke("stream_ai_response", { requestId: crypto.randomUUID(), request, onEvent: "__CHANNEL__:" + id }).then(
    () => done({ ms: performance.now() - start, messages }),
    (error) => done({ error: String(error) }));`;

// Page script: the panel's run button, until its result is in the page.
const PANEL = `
  const done = arguments[0];
  const panel = document.querySelector(".quick-actions-panel");
  const run = [...panel.querySelectorAll("button")].find((button) => button.textContent === "运行");
  const start = performance.now();
  const observer = new MutationObserver(() => {
    const result = panel.querySelector(".quick-action-result");
    const error = panel.querySelector(".quick-action-error");
    if (!result && !error) return;
    observer.disconnect();
    done(result ? { ms: performance.now() - start, length: result.textContent.length } : { error: error.textContent });
  });
  observer.observe(panel, { childList: true, subtree: true });
  run.click();`;

const DISCARD = `[...document.querySelectorAll(".quick-actions-panel button")].find((button) => button.textContent === "丢弃")?.click();`;

const windows = await startVaultWindows();
const { origin } = windows;
let app;
try {
  const prepared = await windows.prepare({ "Bench.md": "# Bench\n\nA note to summarise.\n" });
  const pieces = deltas();
  const reply = await fetch(`${origin}/__control/replies`, {
    method: "POST",
    body: JSON.stringify({ method: "POST", path: "/v1/responses", contentType: "text/event-stream", chunks: scriptedChunks(pieces), repeat: true }),
  });
  if (!reply.ok) throw new Error(`the stand-in refused the script: ${reply.status}`);

  app = await windows.open(prepared.dataHome, "Bench.md");
  await app.invoke("save_ai_api_key", { provider: "custom", apiKey: "sk-bench" });
  const settings = { aiProvider: "custom", aiBaseUrl: `${origin}/v1`, aiModel: "standin-model" };
  await app.driver.executeScript(
    "localStorage.setItem('larkpen-settings', JSON.stringify(arguments[0])); localStorage.setItem('larkpen-right-tab', 'outline');",
    settings,
  );
  await app.driver.navigate().refresh();
  await waitForNote(app, "Bench.md");
  await waitFor("the panel", () => app.driver.executeScript("return document.querySelector('.quick-actions-panel') !== null"));
  await app.driver.manage().setTimeouts({ script: 600000 });

  const request = { provider: "custom", baseUrl: settings.aiBaseUrl, payload: { model: "standin-model", input: "bench", max_output_tokens: 4096, store: false } };
  const bytes = pieces.reduce((sum, piece) => sum + piece.length, 0);
  // The panel shows the answer trimmed.
  const shownLength = pieces.join("").trim().length;
  console.log(`${DELTAS} deltas, ${(bytes / 1e6).toFixed(2)} MB of answer text; ${ROUNDS} rounds, timed in the page`);
  const times = { bare: [], panel: [] };
  for (let round = 1; round <= ROUNDS; round++) {
    const bare = await app.driver.executeAsyncScript(BARE, request);
    if (bare.error) throw new Error(`bare channel: ${bare.error}`);
    if (bare.messages !== DELTAS + 2) throw new Error(`bare channel: ${bare.messages} messages, not ${DELTAS + 2}`);
    const panel = await app.driver.executeAsyncScript(PANEL);
    if (panel.error) throw new Error(`panel: ${panel.error}`);
    if (panel.length !== shownLength) throw new Error(`panel: a result of ${panel.length} characters, not ${shownLength}`);
    await app.driver.executeScript(DISCARD);
    console.log(`round ${round}: bare channel ${Math.round(bare.ms)} ms, panel ${Math.round(panel.ms)} ms`);
    times.bare.push(bare.ms);
    times.panel.push(panel.ms);
  }
  const best = (list) => Math.min(...list);
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  console.log("                          best      median");
  console.log(`bare channel (baseline)   ${Math.round(best(times.bare))} ms   ${Math.round(median(times.bare))} ms`);
  console.log(`quick-actions panel       ${Math.round(best(times.panel))} ms   ${Math.round(median(times.panel))} ms`);
  const ratio = (of) => (of(times.panel) / of(times.bare)).toFixed(2);
  console.log(`ratio                     ${ratio(best)}x     ${ratio(median)}x   (goal: within 1.20x)`);
} finally {
  await app?.stop();
  await windows.stop();
}
