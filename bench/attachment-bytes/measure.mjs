// Measures what it costs to hand a dropped file's bytes to the back end, in
// the real window. First the forms the bytes can take: an array of byte
// values in the JSON text of the call (the old road, the baseline), one
// Base64 string, and a raw request body, sent ahead of the call as the page
// does now. Then a whole drop: a 20 MiB file dragged in from the desktop
// onto the page, until the stored file is complete on disk, by the old road
// and by the new one. Each row runs in a fresh program; the figures are the
// time and the peak resident memory above the size just before, of the web
// process and of the main process. The goal for a 20 MiB drop: under 2 s,
// and under 3x the file's size in each process.
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, product, startDriver } from "../../tests/e2e/support/app.mjs";

const SIZE_MB = Number(process.env.SIZE_MB ?? 20);
// "forms" or "drop" runs only that table.
const PART = process.env.PART ?? "all";
const MiB = 1024 * 1024;

function children(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid) found.push(Number(entry));
    } catch {
      // Gone meanwhile.
    }
  }
  return found;
}

function webProcess(pid) {
  const queue = [pid];
  while (queue.length > 0) {
    const next = queue.shift();
    for (const child of children(next)) {
      if (readFileSync(`/proc/${child}/comm`, "utf8").startsWith("WebKitWebProces")) return child;
      queue.push(child);
    }
  }
  throw new Error("no web process found");
}

const statusKiB = (pid, field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

// Starts peak tracking afresh and gives the resident size it starts from.
function resetPeak(pid) {
  writeFileSync(`/proc/${pid}/clear_refs`, "5");
  return statusKiB(pid, "VmRSS");
}

const forms = {
  // What the vault facade sends today.
  array: "Array.from(bytes)",
  base64: `typeof bytes.toBase64 === "function" ? bytes.toBase64() : chunkedBase64(bytes)`,
};

// How far a form goes: "page" builds the call's JSON text only; "transport" sends it
// under a key the command ignores, so the shell and the argument reader take it
// whole and the answer stays small; "store" is the real call. A road the
// shell does not take: "fetch" posts the raw bytes as the body of a request to
// an address of the page's own origin that answers "Not Found". "body, store"
// is the real call as the page makes it now: the bytes go ahead as a body that
// the call names.
const pageScript = (form, reach) => `
  const done = arguments[arguments.length - 1];
  const bytes = window.__benchBytes;
  const notePath = window.__benchNote;
  const chunkedBase64 = (data) => {
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const finish = (start) => (outcome) => done({ ms: performance.now() - start, ...outcome });
  const fail = (start) => (error) => finish(start)({ ok: false, error: String(error).slice(0, 160) });
  const start = performance.now();
  const reach = ${JSON.stringify(reach)};
  if (${JSON.stringify(form)} === "body") {
    window.__larkpen.stageBytes(bytes)
      .then((data) => window.__larkpen.invoke("save_attachment_bytes", { notePath, name: "bench.bin", data }))
      .then((value) => finish(start)({ ok: true, value: JSON.stringify(value).slice(0, 160) }), fail(start));
  } else if (reach === "fetch") {
    fetch("/__bench-bytes", { method: "POST", body: bytes })
      .then((reply) => finish(start)({ ok: true, value: "HTTP " + reply.status }), fail(start));
  } else {
    const data = ${forms[form] ?? "null"};
    if (reach === "page") {
      const length = JSON.stringify({ cmd: "save_attachment_bytes", args: { notePath, name: "bench.bin", data }, channels: [] }).length;
      done({ ms: performance.now() - start, length });
    } else {
      const [command, args] = reach === "store"
        ? ["save_attachment_bytes", { notePath, name: "bench.bin", data }]
        : ["list_attachments", { notePath, ignored: data }];
      window.__larkpen.invoke(command, args).then(
        (value) => finish(start)({ ok: true, value: JSON.stringify(value).slice(0, 160) }),
        (error) => finish(start)({ ok: false, error: String(error).slice(0, 160) }),
      );
    }
  }`;

async function openVault(app) {
  const vault = mkdtempSync(join(tmpdir(), "larkpen-bench-vault-"));
  await app.invoke("choose_vault", { path: vault });
  const note = await app.invoke("create_note", { directory: "", desiredName: "bench", content: "# bench\n" });
  return { vault, note: note.value };
}

async function run(driverUrl, form, reach) {
  const app = await launch(driverUrl, { binary: product });
  try {
    const { note } = await openVault(app);
    await app.driver.executeScript(
      `window.__benchNote = arguments[0];
       const bytes = new Uint8Array(arguments[1]);
       for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
       window.__benchBytes = bytes;`,
      note,
      SIZE_MB * MiB,
    );
    const web = webProcess(app.pid);
    const baseWeb = resetPeak(web);
    const baseMain = resetPeak(app.pid);
    const result = await app.driver.executeAsyncScript(pageScript(form, reach));
    return {
      form: `${form}, ${reach}`,
      ms: Math.round(result.ms),
      answer: reach === "page" ? `JSON text ${(result.length / MiB).toFixed(1)} MiB` : result.ok ? result.value : result.error,
      web: Math.round((statusKiB(web, "VmHWM") - baseWeb) / 1024),
      main: Math.round((statusKiB(app.pid, "VmHWM") - baseMain) / 1024),
    };
  } finally {
    await app.stop();
  }
}

// What the page's drop handler does with the dropped file: the old road reads
// its bytes and sends them as an array; the new one hands the file to the
// shell as a body ahead of the call, as the vault facade now does.
const dropHandlers = {
  array: `Array.from(new Uint8Array(await file.arrayBuffer()))`,
  body: `await window.__larkpen.stageBytes(file)`,
};

// A 20 MiB file dropped from the desktop onto the window, until the stored
// file is whole on disk.
async function runDrop(driverUrl, road, source) {
  const app = await launch(driverUrl, { binary: product });
  try {
    const { vault, note } = await openVault(app);
    await app.driver.executeScript(`
      const target = document.createElement("div");
      target.style = "position:fixed;inset:0;z-index:100000";
      target.addEventListener("dragover", (event) => event.preventDefault());
      target.addEventListener("drop", async (event) => {
        event.preventDefault();
        const file = event.dataTransfer.files[0];
        window.__larkpen.invoke("save_attachment_bytes", { notePath: arguments[0], name: "dropped.bin", data: ${dropHandlers[road]} });
      });
      document.body.append(target);`, note);
    const stored = join(vault, "dropped.bin");
    const web = webProcess(app.pid);
    const baseWeb = resetPeak(web);
    const baseMain = resetPeak(app.pid);
    const start = performance.now();
    const said = app.dropFiles(200, 200, [source]);
    if (said !== "dropped") throw new Error(`the window did not take the drop: ${said}`);
    for (;;) {
      if (existsSync(stored) && statSync(stored).size === SIZE_MB * MiB) break;
      if (performance.now() - start > 120000) throw new Error("the dropped file was not stored");
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    return {
      road,
      ms: Math.round(performance.now() - start),
      web: Math.round((statusKiB(web, "VmHWM") - baseWeb) / 1024),
      main: Math.round((statusKiB(app.pid, "VmHWM") - baseMain) / 1024),
    };
  } finally {
    await app.stop();
  }
}

const driver = await startDriver();
try {
  console.log(`${SIZE_MB} MiB of random bytes; peak resident memory above the size before the call`);
  console.log(`goal: under 2000 ms and under ${3 * SIZE_MB} MiB in each process`);
  console.log("form, reach".padEnd(22), "ms".padStart(6), "web MiB".padStart(8), "main MiB".padStart(9), " answer");
  const rows = [
    ["array", "page"],
    ["base64", "page"],
    ["array", "transport"],
    ["base64", "transport"],
    ["bytes", "fetch"],
    ["array", "store"],
    ["body", "store"],
  ];
  for (const [form, reach] of PART === "drop" ? [] : rows) {
    const row = await run(driver.url, form, reach);
    console.log(row.form.padEnd(22), String(row.ms).padStart(6), String(row.web).padStart(8), String(row.main).padStart(9), "", row.answer);
  }

  if (PART === "forms") process.exit(0);
  const folder = mkdtempSync(join(tmpdir(), "larkpen-bench-drop-"));
  const source = join(folder, "dropped.bin");
  writeFileSync(source, randomBytes(SIZE_MB * MiB));
  try {
    console.log("");
    console.log(`dropping a ${SIZE_MB} MiB file from the desktop until it is stored; peak resident memory above the size before the drop`);
    console.log("road".padEnd(44), "ms".padStart(6), "web MiB".padStart(8), "main MiB".padStart(9));
    const drops = [
      ["array", "array of byte values (old road, baseline)"],
      ["body", "body ahead of the call (the page's road)"],
    ];
    const figures = {};
    for (const [road, label] of drops) {
      const row = await runDrop(driver.url, road, source);
      figures[road] = row;
      console.log(label.padEnd(44), String(row.ms).padStart(6), String(row.web).padStart(8), String(row.main).padStart(9));
    }
    const ratio = (key) => (figures.array[key] / Math.max(figures.body[key], 1)).toFixed(1);
    console.log(`the page's road against the old one: ${ratio("ms")}x faster, ${ratio("web")}x less web memory, ${ratio("main")}x less main memory`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
} finally {
  driver.stop();
}
