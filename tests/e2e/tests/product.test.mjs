// The product executable itself: its window shows the embedded front end and
// the page reaches the application's own commands and nothing else.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { freshFolder, product, removeFolder, startDriver, waitFor, withApp } from "../support/app.mjs";

let driver;
before(async () => {
  driver = await startDriver();
});
after(() => driver.stop());

test("the window shows the embedded front end and the page calls the application's commands", (t) =>
  withApp(
    driver.url,
    t,
    async (app) => {
      assert.equal(app.xwin("info"), "title=Larkpen width=1320 height=820 icon=32x32");
      await waitFor("the front end to render", () =>
        app.driver.executeScript("return document.getElementById('root').childElementCount > 0"),
      );
      assert.deepEqual(await app.invoke("restore_vault", {}), { ok: true, value: null });
      assert.deepEqual(await app.invoke("echo", { value: 1 }), {
        ok: false,
        error: "Command echo not found",
        type: "string",
      });
      // The front end asks for nothing outside the embedded set.
      const failed = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const local = performance.getEntriesByType("resource").map((e) => new URL(e.name)).filter((u) => u.protocol === "larkpen:");
        Promise.all(local.map((u) => fetch(u.pathname).then((r) => (r.ok ? null : u.pathname))))
          .then((paths) => done(paths.filter(Boolean)), (e) => done([String(e)]));`);
      assert.deepEqual(failed, []);
    },
    { binary: product },
  ));

test("20 MiB of a file sent ahead of the call are stored whole by save_attachment_bytes", (t) =>
  withApp(
    driver.url,
    t,
    async (app) => {
      const vault = freshFolder("vault");
      try {
        assert.equal((await app.invoke("choose_vault", { path: vault })).ok, true);
        const note = await app.invoke("create_note", { directory: "", desiredName: "n", content: "" });
        const outcome = await app.driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          const bytes = new Uint8Array(20 * 1024 * 1024);
          for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
          const bridge = window.__larkpen;
          (async () => {
            const data = await bridge.stageBytes(new File([bytes], "big.bin"));
            const info = await bridge.invoke("save_attachment_bytes", { notePath: arguments[0], name: "big.bin", data });
            const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
            return { data, info, digest: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") };
          })().then(done, (e) => done(String(e)));`, note.value);
        assert.match(outcome.data, /^__BYTES__:/);
        assert.deepEqual(outcome.info, { name: "big.bin", size: 20 * 1024 * 1024, isImage: false });
        assert.equal(createHash("sha256").update(readFileSync(join(vault, "big.bin"))).digest("hex"), outcome.digest);
      } finally {
        removeFolder(vault);
      }
    },
    { binary: product },
  ));

test("a start without a display fails with exit code 101 and one line saying why", () => {
  const dataHome = freshFolder("data");
  try {
    const env = { ...process.env, XDG_DATA_HOME: dataHome };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(product, [], { env, encoding: "utf8", timeout: 30000 });
    assert.equal(run.status, 101);
    assert.match(run.stderr, /^error while running Larkpen: cannot open display: .*\n$/);
    assert.equal(run.stderr.trim().split("\n").length, 1);
  } finally {
    removeFolder(dataHome);
  }
});
