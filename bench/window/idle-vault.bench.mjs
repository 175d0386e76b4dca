// An idle vault in the real window: nothing changes on disk, yet the page
// lists the vault every 3 seconds to notice outside changes. Over about ten
// seconds it measures the longest gap between two frames and the longest wait
// of a cheap command made meanwhile (one every 50 ms), on a 10,000-note vault
// and on a 20-note vault as the baseline, alternating, best of three rounds.
// Goal: the large vault within 2x the small one, plus one frame (16.7 ms).
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, waitFor } from "../../tests/e2e/support/app.mjs";
import { startVaultWindows, statusPath } from "../../tests/e2e/support/vault.mjs";

const MEASURE_MS = 10_000;
const FRAME_MS = 1000 / 60;
const ROUNDS = 3;

/** Notes spread over folders as a writer's vault would be, with some text each. */
function writeNotes(vault, count) {
  const folders = Math.max(1, Math.floor(count / 100));
  for (let i = 0; i < count; i++) {
    const folder = join(vault, `area-${i % 10}`, `folder-${i % folders}`);
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `Note ${i}.md`), `# Note ${i}\n\nplan draft #tag${i % 40}\n`);
  }
}

/** Runs in the page: frame gaps by requestAnimationFrame and round trips of a cheap command. */
const MEASURE = `
  const done = arguments[arguments.length - 1];
  const duration = arguments[0];
  const waits = [];
  let stop = false;
  (async () => {
    while (!stop) {
      const start = performance.now();
      await window.__larkpen.invoke("cancel_ai_response", { requestId: "bench" });
      waits.push(performance.now() - start);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  })();
  let last = 0;
  let longest = 0;
  let end = 0;
  const frame = (now) => {
    longest = Math.max(longest, now - last);
    last = now;
    if (now < end) return requestAnimationFrame(frame);
    stop = true;
    done({ longest, wait: Math.max(...waits), calls: waits.length });
  };
  requestAnimationFrame((now) => {
    last = now;
    end = now + duration;
    requestAnimationFrame(frame);
  });`;

async function measure(windows, dataHome) {
  const app = await windows.launch(dataHome);
  try {
    await waitFor("the vault's note", () => statusPath(app).then((path) => path.endsWith(".md")), { timeout: 90_000 });
    await sleep(3500); // past the first check of the listing
    await app.driver.manage().setTimeouts({ script: MEASURE_MS + 30_000 });
    return await app.driver.executeAsyncScript(MEASURE, MEASURE_MS);
  } finally {
    await app.stop();
  }
}

const windows = await startVaultWindows();
try {
  const small = await windows.prepare({});
  writeNotes(small.vault, 20);
  const large = await windows.prepare({});
  writeNotes(large.vault, 10_000);
  const best = { small: { longest: Infinity, wait: Infinity }, large: { longest: Infinity, wait: Infinity } };
  for (let round = 0; round < ROUNDS; round++) {
    for (const [name, prepared] of [["small", small], ["large", large]]) {
      const figures = await measure(windows, prepared.dataHome);
      best[name].longest = Math.min(best[name].longest, figures.longest);
      best[name].wait = Math.min(best[name].wait, figures.wait);
    }
  }
  const row = (label, key) => {
    const goal = 2 * best.small[key] + FRAME_MS;
    const met = best.large[key] <= goal ? "met" : "NOT met";
    console.log(
      `${label.padEnd(28)} 10,000 notes ${best.large[key].toFixed(1).padStart(7)} ms   ` +
        `20 notes ${best.small[key].toFixed(1).padStart(7)} ms   goal <= ${goal.toFixed(1)} ms: ${met}`,
    );
  };
  row("longest frame gap", "longest");
  row("cheap command's longest wait", "wait");
} finally {
  await windows.stop();
}
