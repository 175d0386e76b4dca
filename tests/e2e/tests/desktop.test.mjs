// The shell's roads between the page and the desktop, through its test
// program: byte data sent ahead of a call, files dragged in from outside,
// images pasted from the clipboard, and the microphone with a media recorder.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { readFileSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { freshFolder, offerOnClipboard, removeFolder, startDriver, waitFor, withApp as runWith } from "../support/app.mjs";

const { Key } = createRequire(import.meta.url)("selenium-webdriver");

let driver;
before(async () => {
  driver = await startDriver();
});
after(() => driver.stop());

const withApp = (t, body, options) => runWith(driver.url, t, body, options);
const MiB = 1024 * 1024;

// The digest the test program's "digest" command answers, in the page.
const FNV = `const fnv = (bytes) => {
  let hash = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 16777619) >>> 0;
  return hash;
};`;

describe("byte data sent ahead of a call", () => {
  test("reaches the command that names it, once; an array still works", (t) =>
    withApp(t, async (app) => {
      const outcome = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        ${FNV}
        const bytes = new Uint8Array([0, 1, 127, 128, 255]);
        const bridge = window.__larkpen;
        (async () => {
          const reference = await bridge.stageBytes(bytes);
          const first = await bridge.invoke("digest", { data: reference });
          const again = await bridge.invoke("digest", { data: reference }).catch(String);
          const array = await bridge.invoke("digest", { data: Array.from(bytes) });
          const blob = await bridge.invoke("digest", { data: await bridge.stageBytes(new Blob([bytes])) });
          const empty = await bridge.invoke("digest", { data: await bridge.stageBytes(new Uint8Array(0)) });
          return { reference, first, again, array, blob, empty, expected: fnv(bytes) };
        })().then(done, (e) => done(String(e)));`);
      assert.match(outcome.reference, /^__BYTES__:[0-9a-f]{32}$/);
      assert.deepEqual(outcome.first, { fnv: outcome.expected, size: 5 });
      assert.equal(
        outcome.again,
        `invalid args \`data\` for command \`digest\`: no byte body \`${outcome.reference}\`: unknown, expired or already used`,
      );
      assert.deepEqual(outcome.array, outcome.first);
      assert.deepEqual(outcome.blob, outcome.first);
      assert.deepEqual(outcome.empty, { fnv: 0x811c9dc5, size: 0 });
    }));

  test("holds 16 bodies at once; the next is refused with a clear error until a call takes one", (t) =>
    withApp(t, async (app) => {
      const outcome = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const bridge = window.__larkpen;
        const post = async () => {
          const reply = await fetch("/__larkpen/bytes", { method: "POST", body: new Uint8Array([1, 2, 3]) });
          return { status: reply.status, text: await reply.text() };
        };
        (async () => {
          const held = [];
          for (let i = 0; i < 16; i++) held.push(await post());
          const refused = await post();
          const taken = await bridge.invoke("digest", { data: held[0].text });
          const again = await post();
          return { statuses: held.map((h) => h.status), refused, taken, again: again.status };
        })().then(done, (e) => done(String(e)));`);
      assert.deepEqual(outcome.statuses, Array(16).fill(200));
      assert.deepEqual(outcome.refused, {
        status: 503,
        text: "暂存的字节数据已达上限：最多同时保留 16 份、共 64 MiB，请稍后再试",
      });
      assert.equal(outcome.taken.size, 3);
      assert.equal(outcome.again, 200);
    }));

  test("takes 20 MiB whole; a byte more, or anything but a POST, is refused", (t) =>
    withApp(t, async (app) => {
      const outcome = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        ${FNV}
        const bytes = new Uint8Array(${20 * MiB} + 1);
        for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
        const bridge = window.__larkpen;
        (async () => {
          const whole = bytes.subarray(0, ${20 * MiB});
          const answer = await bridge.invoke("digest", { data: await bridge.stageBytes(whole) });
          const over = await bridge.stageBytes(bytes);
          const get = (await fetch("/__larkpen/bytes")).status;
          return { answer, expected: fnv(whole), over, get };
        })().then(done, (e) => done(String(e)));`);
      assert.deepEqual(outcome.answer, { fnv: outcome.expected, size: 20 * MiB });
      assert.equal(outcome.over, null);
      assert.equal(outcome.get, 405);
    }));
});

describe("files dragged in from the desktop", () => {
  let folder;
  before(() => {
    folder = freshFolder("desktop");
    writeFileSync(join(folder, "notes on a trip.txt"), "hello from the desktop");
    writeFileSync(join(folder, "chart.png"), Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]));
    writeFileSync(join(folder, "huge.bin"), "");
    truncateSync(join(folder, "huge.bin"), 20 * MiB + 1);
  });
  after(() => removeFolder(folder));

  // A target at the page's top left that logs the drag events it sees; with
  // editable, it takes drops as an editor does, without cancelling dragover.
  const addTarget = (app, { editable = false, cancels = false } = {}) =>
    app.driver.executeScript(`
      window.seen = [];
      const target = document.createElement("div");
      target.id = "target";
      target.style = "position:fixed;left:0;top:0;width:400px;height:300px";
      target.contentEditable = ${editable};
      for (const type of ["dragenter", "dragover", "dragleave", "drop"]) {
        target.addEventListener(type, (event) => {
          if (type === "dragover" && ${cancels}) event.preventDefault();
          if (type !== "drop") return window.seen.push(type);
          event.preventDefault();
          const files = [...event.dataTransfer.files];
          Promise.all(files.map((file) => file.text().then((text) => [file.name, file.type, file.size, text], (e) => [file.name, file.type, file.size, String(e)])))
            .then((read) => window.seen.push({ drop: read, at: [event.clientX, event.clientY] }));
        });
      }
      document.body.append(target);`);

  test("arrive as the page's own drop event, with their names, types and contents", (t) =>
    withApp(t, async (app) => {
      await addTarget(app, { editable: true });
      const said = app.dropFiles(120, 80, [join(folder, "notes on a trip.txt"), join(folder, "chart.png")]);
      assert.equal(said, "dropped");
      const seen = await waitFor("the drop", () =>
        app.driver.executeScript("return window.seen.some((e) => e.drop) && window.seen"),
      );
      assert.deepEqual(seen.slice(0, 2), ["dragenter", "dragover"]);
      assert.deepEqual(seen.at(-1), {
        drop: [
          ["notes on a trip.txt", "text/plain", 22, "hello from the desktop"],
          ["chart.png", "image/png", 7, "\ufffdPNG\u0001\u0002\u0003"],
        ],
        at: [120, 80],
      });
      assert.equal(await app.driver.executeScript("return location.href"), "larkpen://localhost/index.html");
    }));

  test("a place that does not take them gets a leave and no drop; the window never goes to the file", (t) =>
    withApp(t, async (app) => {
      await addTarget(app);
      assert.equal(app.dropFiles(120, 80, [join(folder, "notes on a trip.txt")]), "refused");
      const seen = await waitFor("the leave", () =>
        app.driver.executeScript("return window.seen.includes('dragleave') && window.seen"),
      );
      assert.ok(!seen.some((event) => event.drop), JSON.stringify(seen));
      assert.equal(await app.driver.executeScript("return location.href"), "larkpen://localhost/index.html");
    }));

  test("a file too large to store from a drop comes with its size, and reading it fails", (t) =>
    withApp(t, async (app) => {
      await addTarget(app, { cancels: true });
      assert.equal(app.dropFiles(50, 50, [join(folder, "huge.bin")]), "dropped");
      const seen = await waitFor("the drop", () =>
        app.driver.executeScript("return window.seen.some((e) => e.drop) && window.seen"),
      );
      assert.deepEqual(seen.at(-1).drop, [
        ["huge.bin", "", 20 * MiB + 1, "Error: the dropped file huge.bin is too large to be read"],
      ]);
    }));

  test("a drag within the page stays the page's own", (t) =>
    withApp(t, async (app) => {
      await app.driver.executeScript(`
        window.seen = [];
        const row = document.createElement("div");
        row.draggable = true;
        row.textContent = "a row";
        row.style = "position:fixed;left:10px;top:10px;width:100px;height:30px";
        row.addEventListener("dragstart", (event) => event.dataTransfer.setData("application/x-larkpen-test", "a.md"));
        const folder = document.createElement("div");
        folder.style = "position:fixed;left:300px;top:200px;width:200px;height:100px";
        folder.addEventListener("dragover", (event) => event.preventDefault());
        folder.addEventListener("drop", (event) => {
          event.preventDefault();
          window.seen.push(event.dataTransfer.getData("application/x-larkpen-test"));
        });
        document.body.append(row, folder);`);
      app.pressDrag(40, 25, 400, 250);
      assert.deepEqual(await waitFor("the drop", () => app.driver.executeScript("return window.seen.length > 0 && window.seen")), ["a.md"]);
    }));

  // Which road the bytes took shows in them: the disk's copy is given other
  // bytes of the same size and times, which the shell takes as unchanged.
  test("a dropped file sent on unchanged is read from the disk once more, else from the page", (t) =>
    withApp(t, async (app) => {
      const path = join(folder, "sent on.txt");
      writeFileSync(path, "as it was dropped");
      await app.driver.executeScript(`
        const target = document.createElement("div");
        target.style = "position:fixed;inset:0";
        target.addEventListener("dragover", (event) => event.preventDefault());
        target.addEventListener("drop", (event) => { event.preventDefault(); window.dropped = event.dataTransfer.files[0]; });
        document.body.append(target);`);
      assert.equal(app.dropFiles(50, 50, [path]), "dropped");
      await waitFor("the drop", () => app.driver.executeScript("return !!window.dropped"));
      /** Where the bytes that reached the command came from: the disk's text now, or the page's drop. */
      const send = (diskText) =>
        app.driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          ${FNV}
          const bridge = window.__larkpen;
          (async () => {
            const answer = await bridge.invoke("digest", { data: await bridge.stageBytes(window.dropped) });
            const page = new Uint8Array(await window.dropped.arrayBuffer());
            const disk = new TextEncoder().encode(arguments[0]);
            if (answer.fnv === fnv(disk) && answer.size === disk.length) return "disk";
            return answer.fnv === fnv(page) && answer.size === page.length ? "page" : "neither";
          })().then(done, (e) => done(String(e)));`, diskText);
      const reference = join(folder, "times");
      execFileSync("cp", ["-p", path, reference]);
      writeFileSync(path, "AS IT WAS DROPPED");
      execFileSync("touch", ["-r", reference, path]);
      assert.equal(await send("AS IT WAS DROPPED"), "disk");
      assert.equal(await send("AS IT WAS DROPPED"), "page", "its id is used");

      writeFileSync(join(folder, "again.txt"), "as it was dropped");
      const again = join(folder, "again.txt");
      await app.driver.executeScript("window.dropped = null");
      assert.equal(app.dropFiles(50, 50, [again]), "dropped");
      await waitFor("the drop", () => app.driver.executeScript("return !!window.dropped"));
      writeFileSync(again, "changed after the drop");
      assert.equal(await send("changed after the drop"), "page", "the disk holds other bytes now");
    }));
});

describe("images on the clipboard", () => {
  let folder;
  before(() => {
    folder = freshFolder("clipboard");
    writeFileSync(join(folder, "shot.png"), Buffer.from("89504e470d0a1a0a0000000d4948445200000001000000010806000000" +
      "1f15c4890000000d49444154789c63f8cfc0f01f0005000201b9a8b1c70000000049454e44ae426082", "hex"));
    writeFileSync(join(folder, "words.txt"), "pasted words");
  });
  after(() => removeFolder(folder));

  const addEditor = (app) =>
    app.driver.executeScript(`
      window.pasted = [];
      const editor = document.createElement("div");
      editor.id = "editor";
      editor.contentEditable = "true";
      editor.style = "width:300px;height:100px";
      editor.addEventListener("paste", (event) => {
        event.preventDefault();
        const data = event.clipboardData;
        Promise.all([...data.files].map((f) => f.arrayBuffer().then((b) => [f.name, f.type, [...new Uint8Array(b)]])))
          .then((files) => window.pasted.push({ files, text: data.getData("text/plain") }));
      });
      const field = document.createElement("input");
      field.id = "field";
      document.body.append(editor, field);`);

  test("reach a paste into editable content as a file with the image's bytes", (t) =>
    withApp(t, async (app) => {
      await addEditor(app);
      const clipboard = await offerOnClipboard("image/png", join(folder, "shot.png"));
      try {
        // The shell tells the page when the clipboard changes hands; a paste
        // before the page heard of it finds no image, so it is pressed again.
        const editor = await app.driver.findElement({ id: "editor" });
        const pasted = await waitFor("a paste with the image", async () => {
          await app.driver.executeScript("window.pasted = []");
          await editor.sendKeys(Key.chord(Key.CONTROL, "v"));
          const one = await waitFor("the paste", () => app.driver.executeScript("return window.pasted[0]"));
          return one.files.length > 0 && one;
        });
        assert.deepEqual(pasted.files.map(([name, type]) => [name, type]), [["image.png", "image/png"]]);
        assert.deepEqual(Buffer.from(pasted.files[0][2]), readFileSync(join(folder, "shot.png")));
      } finally {
        clipboard.stop();
      }
    }));

  test("text on the clipboard is pasted as always", (t) =>
    withApp(t, async (app) => {
      await addEditor(app);
      const clipboard = await offerOnClipboard("UTF8_STRING", join(folder, "words.txt"));
      try {
        await app.driver.findElement({ id: "editor" }).sendKeys(Key.chord(Key.CONTROL, "v"));
        const pasted = await waitFor("the paste", () => app.driver.executeScript("return window.pasted[0]"));
        assert.deepEqual(pasted, { files: [], text: "pasted words" });
        await app.driver.findElement({ id: "field" }).sendKeys(Key.chord(Key.CONTROL, "v"));
        assert.equal(await app.driver.executeScript("return document.getElementById('field').value"), "pasted words");
      } finally {
        clipboard.stop();
      }
    }));
});

describe("the microphone", () => {
  // Records a little audio with the page's own format preference; the
  // recording goes to the test program's digest command as a byte body.
  const record = `
    const done = arguments[arguments.length - 1];
    (async () => {
      let stream;
      try {
        stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      } catch (error) {
        return { error: error.name };
      }
      const type = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4", "audio/ogg;codecs=opus"].find((t) => MediaRecorder.isTypeSupported(t));
      const recorder = new MediaRecorder(stream, type ? { mimeType: type } : undefined);
      const chunks = [];
      recorder.ondataavailable = (event) => { if (event.data.size > 0) chunks.push(event.data); };
      const stopped = new Promise((resolve) => { recorder.onstop = resolve; });
      recorder.start(250);
      // Until some audio has come, however slow the machine is.
      const recorded = () => chunks.reduce((sum, chunk) => sum + chunk.size, 0);
      for (const end = Date.now() + 15000; recorded() < 4000 && Date.now() < end; ) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      recorder.stop();
      await stopped;
      stream.getTracks().forEach((track) => track.stop());
      const recording = new Blob(chunks, { type: recorder.mimeType });
      const digest = await window.__larkpen.invoke("digest", { data: await window.__larkpen.stageBytes(recording) });
      return { type: recording.type, size: recording.size, digest };
    })().then(done, (e) => done({ error: String(e) }));`;

  test("the mock microphone records through a media recorder, and the recording reaches a command", (t) =>
    withApp(
      t,
      async (app) => {
        const outcome = await app.driver.executeAsyncScript(record);
        assert.ok(!outcome.error, outcome.error);
        assert.match(outcome.type, /^audio\/mp4/);
        assert.ok(outcome.size >= 4000, `recorded ${outcome.size} bytes`);
        assert.equal(outcome.digest.size, outcome.size);
      },
      { env: { LARKPEN_MOCK_CAPTURE: "1" } },
    ));

  test("the refusing switch refuses the microphone every time it is asked", (t) =>
    withApp(
      t,
      async (app) => {
        for (let attempt = 0; attempt < 2; attempt++) {
          assert.deepEqual(await app.driver.executeAsyncScript(record), { error: "NotAllowedError" });
        }
      },
      { env: { LARKPEN_MOCK_CAPTURE: "refuse" } },
    ));
});
