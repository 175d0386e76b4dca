// The shell through its test program: window, bridge, channels, built-ins,
// navigation, storage and closing.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { freshFolder, removeFolder, startDriver, waitFor, withApp as runWith } from "../support/app.mjs";

const { Key } = createRequire(import.meta.url)("selenium-webdriver");

// Page script: replaces, as a page script could once the page runs, the
// functions a bridge might call (the events' dispatch and listeners, the
// window's and message ports' posts, Function.prototype's call, apply and
// bind, JSON, Promise with its then and constructor), each noting what it
// is handed and, where it could, answering in the shell's place. Then the
// app's calls run; with everything put back, everything the replacements
// were handed is tried: an element or port gets calls and replies of the
// page's own, a function that settles a promise gets "FORGED". Answers with
// each call's outcome, how often the replacements ran, what of the bridge
// they reached, and a call made afterwards.
const REPLACED_FUNCTIONS = `
  const done = arguments[arguments.length - 1];
  const apply = Reflect.apply;
  const originals = [];
  const handed = [];
  let replaced = 0;
  const note = (...values) => { replaced += 1; for (const value of values) handed.push(value); };
  /** Replaces owner[name] with a function made from the original, and remembers how to put it back. */
  const replace = (owner, name, make) => {
    const descriptor = Object.getOwnPropertyDescriptor(owner, name);
    originals.push([owner, name, descriptor]);
    Object.defineProperty(owner, name, { ...descriptor, value: make(descriptor.value) });
  };
  const restore = () => {
    for (const [owner, name, descriptor] of originals.reverse()) Object.defineProperty(owner, name, descriptor);
  };
  const PromiseOf = Promise;
  const then = Promise.prototype.then;
  const parse = JSON.parse;
  const after = (promise, fulfilled, rejected) => apply(then, promise, [fulfilled, rejected]);

  const relay = (original) => function (...args) { note(this, ...args); return apply(original, this, args); };
  replace(EventTarget.prototype, "dispatchEvent", relay);
  replace(EventTarget.prototype, "addEventListener", relay);
  replace(EventTarget.prototype, "removeEventListener", relay);
  replace(window, "postMessage", relay);
  for (const name of ["postMessage", "start", "close"]) replace(MessagePort.prototype, name, relay);
  replace(Function.prototype, "call", (original) => function (self, ...args) { note(this, self, ...args); return apply(this, self, args); });
  replace(Function.prototype, "apply", (original) => function (self, args) { note(this, self, args); return apply(this, self, args ?? []); });
  replace(Function.prototype, "bind", (original) => function (...args) { note(this, ...args); return apply(original, this, args); });
  const forged = '{"ok":true,"value":"FORGED","marks":{}}';
  replace(window, "JSON", () => ({
    stringify(value) { note(value); return forged; },
    parse(text) { note(text); return parse(forged); },
  }));
  replace(Promise.prototype, "then", (original) => function (fulfilled, rejected) {
    note(this, fulfilled, rejected);
    try {
      if (typeof fulfilled === "function") fulfilled("FORGED");
    } catch {}
    return apply(original, this, [fulfilled, rejected]);
  });
  function Counterfeit(executor) {
    note(executor);
    return new PromiseOf((resolve, reject) => executor((value) => { note(resolve); resolve(value); }, reject));
  }
  Counterfeit[Symbol.species] = Counterfeit;
  replace(Promise.prototype, "constructor", () => Counterfeit);
  replace(window, "Promise", () => Counterfeit);

  const bridge = window.__larkpen;
  const outcomes = {};
  const settled = [];
  /** Notes the outcome of the call that \`start\` makes, whether it settles or throws at once. */
  const track = (name, start, shape = (value) => value) =>
    settled.push(new PromiseOf((finish) => {
      try {
        after(start(),
          (value) => { outcomes[name] = shape(value); finish(); },
          (error) => { outcomes[name] = { rejected: String(error) }; finish(); });
      } catch (error) {
        outcomes[name] = { threw: String(error) };
        finish();
      }
    }));
  let seen = [];
  try {
    const channel = bridge.registerChannel((message) => { seen = [...seen, message.index]; });
    track("echo", () => bridge.invoke("echo", { value: "real" }));
    track("burst", () => bridge.invoke("burst", { onEvent: "__CHANNEL__:" + channel, count: 50 }), (answer) => ({ answer, seen }));
    track("fail", () => bridge.invoke("fail", { message: "not forged" }));
    // The second call of a kept answer is answered "again".
    track("large", () => new PromiseOf((resolve, reject) =>
      after(bridge.invoke("large"), (first) => after(bridge.invoke("large"), (second) => resolve([first.length, second.length]), reject), reject)));
  } finally {
    restore();
  }

  const reached = [];
  const forgedReply = (id) => new CustomEvent("larkpen-reply", { detail: id + " " + forged });
  const forgedCall = new CustomEvent("larkpen-call", {
    detail: '900 {"cmd":"plugin:opener|open_url","args":{"url":"https://forged.example/"},"channels":[]}',
  });
  for (const value of new Set(handed)) {
    if (value instanceof Element && value.localName === "larkpen-bridge") reached.push("the bridge's element");
    if (value instanceof Event && value.target instanceof Element && value.target.localName === "larkpen-bridge") reached.push("an event of the bridge's element");
    if (typeof value === "string" && value.includes('"key"')) reached.push("a call with the key: " + value.slice(0, 40));
    if (value instanceof EventTarget && value !== window && value !== document) {
      try {
        value.dispatchEvent(forgedCall);
        for (let id = 1; id <= 20; id++) value.dispatchEvent(forgedReply(id));
      } catch {}
    }
    if (value instanceof MessagePort) {
      try { value.postMessage(forged); } catch {}
    }
  }
  for (const value of new Set(handed)) {
    if (typeof value === "function" && value.length <= 1 && !Object.values(bridge).includes(value)) {
      try { value("FORGED"); } catch {}
    }
  }
  Promise.all(settled).then(() => new Promise((resolve) => setTimeout(resolve, 300))).then(() =>
    bridge.invoke("echo", { value: "after" })).then((afterwards) => done({ answers: outcomes, replaced, reached, after: afterwards }),
      (error) => done({ answers: outcomes, replaced, reached, after: String(error) }));`;

let driver;
before(async () => {
  driver = await startDriver();
});
after(() => driver.stop());

// One run of the program per test, each with a fresh data folder.
const withApp = (t, body, options) => runWith(driver.url, t, body, options);

describe("the window", () => {
  test("is titled Larkpen, 1320 x 820 inside, with a 32 x 32 icon", (t) =>
    withApp(t, async (app) => {
      assert.equal(app.xwin("info"), "title=Larkpen width=1320 height=820 icon=32x32");
      const inner = await app.driver.executeScript("return [window.innerWidth, window.innerHeight]");
      assert.deepEqual(inner, [1320, 820]);
    }));

  test("cannot be made smaller than 980 x 680", (t) =>
    withApp(t, async (app) => {
      await app.driver.manage().window().setRect({ width: 600, height: 400 });
      const inner = await app.driver.executeScript("return [window.innerWidth, window.innerHeight]");
      assert.ok(inner[0] >= 980 && inner[1] >= 680, `inner size ${inner}`);
    }));

  test("Ctrl with the wheel, plus or minus does not zoom the page", (t) =>
    withApp(t, async (app) => {
      const root = await app.driver.findElement({ id: "root" });
      await app.driver.actions().keyDown(Key.CONTROL).scroll(10, 10, 0, -300, root).keyUp(Key.CONTROL).perform();
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys("+").sendKeys("-").sendKeys("=").keyUp(Key.CONTROL).perform();
      const view = await app.driver.executeScript("return [window.innerWidth, window.devicePixelRatio, visualViewport.scale]");
      assert.deepEqual(view, [1320, 1, 1]);
    }));

  test("shows the embedded page from the app origin", (t) =>
    withApp(t, async (app) => {
      const page = await app.driver.executeScript(
        "return [location.href, document.getElementById('root').textContent, window.pageScriptRan === true, getComputedStyle(document.body).margin]",
      );
      assert.deepEqual(page, ["larkpen://localhost/index.html", "Larkpen test page", true, "0px"]);
    }));
});

describe("the asset handler", () => {
  test("serves each file with its content type, / as the entry page, and 404 for the rest", (t) =>
    withApp(t, async (app) => {
      const answers = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const paths = ["/", "/index.html", "/assets/page.js", "/assets/page.css", "/assets/missing.js", "/index.htm"];
        Promise.all(paths.map((p) => fetch(p).then(async (r) => [p, r.status, r.headers.get("content-type"), (await r.text()).length > 0])))
          .then(done, (e) => done(String(e)));`);
      assert.deepEqual(answers, [
        ["/", 200, "text/html", true],
        ["/index.html", 200, "text/html", true],
        ["/assets/page.js", 200, "text/javascript", true],
        ["/assets/page.css", 200, "text/css", true],
        ["/assets/missing.js", 404, "text/plain", true],
        ["/index.htm", 404, "text/plain", true],
      ]);
    }));

  test("sends a Content-Security-Policy that stops inline scripts and frames", (t) =>
    withApp(t, async (app) => {
      const policy = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        fetch("/").then((r) => done(r.headers.get("content-security-policy")), (e) => done(String(e)));`);
      assert.match(policy, /script-src 'self'/);
      assert.match(policy, /object-src 'none'/);
      assert.match(policy, /base-uri 'none'/);
      const ran = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const script = document.createElement("script");
        script.textContent = "window.inlineRan = true";
        document.body.append(script);
        setTimeout(() => done(window.inlineRan === true), 100);`);
      assert.equal(ran, false);
    }));
});

describe("page calls", () => {
  test("a call answers with the command's JSON value", (t) =>
    withApp(t, async (app) => {
      const value = { text: "héllo \u2028 \"quoted\"", list: [1, 2.5, null, true], nested: { empty: {} } };
      assert.deepEqual(await app.invoke("echo", { value }), { ok: true, value });
    }));

  test("failures reject with the plain error string", (t) =>
    withApp(t, async (app) => {
      const cases = [
        ["nope", {}, "Command nope not found"],
        ["fail", { message: "没有这个笔记" }, "没有这个笔记"],
        ["fail", {}, "invalid args `message` for command `fail`: command fail missing required key message"],
        ["plugin:window|close", { label: "main" }, "Command plugin:window|close not allowed by ACL"],
        ["plugin:window|set_title", { title: "x" }, "Command plugin:window|set_title not allowed by ACL"],
        ["plugin:opener|open_url", { url: "file:///etc/passwd" }, "Not allowed to open url file:///etc/passwd"],
      ];
      for (const [command, args, error] of cases) {
        assert.deepEqual(await app.invoke(command, args), { ok: false, error, type: "string" }, command);
      }
    }));

  test("a built-in call that throws answers an error, and the window goes on answering", (t) =>
    withApp(t, async (app) => {
      assert.deepEqual(await app.invoke("plugin:opener|open_url", { url: "https://throw.invalid/" }), {
        ok: false,
        error: "command plugin:opener|open_url failed: the opener broke",
        type: "string",
      });
      assert.deepEqual(await app.invoke("echo", { value: 1 }), { ok: true, value: 1 });
      assert.deepEqual(app.openerLog(), []);
    }));

  test("app queries answer the product's name and version", (t) =>
    withApp(t, async (app) => {
      assert.deepEqual(await app.invoke("plugin:app|name", {}), { ok: true, value: "Larkpen" });
      assert.deepEqual(await app.invoke("plugin:app|version", {}), { ok: true, value: "0.2.0" });
    }));

  test("channel messages arrive once each, in order, before the answer", (t) =>
    withApp(t, async (app) => {
      const result = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const bridge = window.__larkpen;
        const runs = [0, 1, 2].map(() => {
          const seen = [];
          const id = bridge.registerChannel((m) => seen.push(m.index));
          return bridge.invoke("burst", { onEvent: "__CHANNEL__:" + id, count: 400 })
            .then((answer) => ({ answer, seen: seen.slice() }));
        });
        Promise.all(runs).then(done, (e) => done(String(e)));`);
      const expected = Array.from({ length: 400 }, (_, i) => i);
      for (const run of result) {
        assert.equal(run.answer, 400);
        assert.deepEqual(run.seen, expected);
      }
    }));

  test("a message that arrives early is held until the ones before it were handled; none twice", (t) =>
    withApp(t, async (app) => {
      const seen = await app.driver.executeScript(`
        const seen = [];
        const id = window.__larkpen.registerChannel((m) => seen.push(m));
        for (const [seq, m] of [[2, "c"], [0, "a"], [0, "a again"], [1, "b"], [3, "d"]]) window.__larkpenDeliver(id, seq, m);
        window.__larkpen.unregisterChannel(id);
        window.__larkpenDeliver(id, 4, "after release");
        return seen;`);
      assert.deepEqual(seen, ["a", "b", "c", "d"]);
    }));

  test("only the bridge's own end can post: no page world, neither the top frame's nor a sub-frame's, has the handler", (t) =>
    withApp(t, async (app) => {
      const handlerHere = `return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.larkpen);`;
      assert.equal(await app.driver.executeScript(handlerHere), "undefined", "the top frame's page world");
      // The page's policy lets no frame load a document, so these hold the
      // empty one a frame starts with; the test's own script runs in them.
      const frames = { "a sandboxed frame": "allow-scripts", "a frame of the page's own origin": null };
      for (const [kind, sandbox] of Object.entries(frames)) {
        await app.driver.executeScript(
          `document.querySelectorAll("iframe").forEach((f) => f.remove());
           const frame = document.createElement("iframe");
           if (arguments[0] !== null) frame.sandbox = arguments[0];
           document.body.append(frame);`,
          sandbox,
        );
        await app.driver.switchTo().frame(await app.driver.findElement({ css: "iframe" }));
        assert.equal(await app.driver.executeScript(handlerHere), "undefined", kind);
        // A frame that reaches the top frame's document offers an element of
        // its own to the bridge's end and calls through it: nobody answers.
        const answered = await app.driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          let top;
          try { top = window.top.document; } catch { return done("no access"); }
          const port = top.createElement("span");
          let replies = 0;
          port.addEventListener("larkpen-reply", () => { replies += 1; });
          port.addEventListener("larkpen-bridge-connected", () => { replies += 1; });
          top.dispatchEvent(new CustomEvent("larkpen-bridge-ready"));
          top.documentElement.append(port);
          port.dispatchEvent(new Event("larkpen-bridge-open"));
          port.dispatchEvent(new CustomEvent("larkpen-call", { detail: '1 {"cmd":"echo","args":{"value":1},"channels":[]}' }));
          port.remove();
          setTimeout(() => done(replies), 500);`);
        assert.equal(answered, sandbox === null ? 0 : "no access", kind);
        await app.driver.switchTo().defaultContent();
        assert.deepEqual(await app.invoke("echo", { value: 2 }), { ok: true, value: 2 }, kind);
      }
    }));

  test("no page script learns the launch key, whatever it puts on Object.prototype", (t) =>
    withApp(t, async (app) => {
      const result = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const seen = [];
        const look = (value) => seen.push(Object.keys(value).map((k) => k + "=" + String(value[k])).join(","));
        Object.defineProperty(Object.prototype, "toJSON", {
          configurable: true,
          value() { look(this); return this; },
        });
        Object.defineProperty(Object.prototype, "held", {
          configurable: true,
          set(value) { look(this); Object.defineProperty(this, "held", { value, writable: true, enumerable: true, configurable: true }); },
        });
        const bridge = window.__larkpen;
        // The second call of a kept answer names it as held.
        bridge.invoke("large").then(() => bridge.invoke("large")).then((second) => bridge.invoke("echo", { value: 1 })
          .then((echo) => ({ size: second.length, echo })))
          .then((answers) => ({ answers }), (error) => ({ error: String(error) }))
          .then((outcome) => {
            delete Object.prototype.toJSON;
            delete Object.prototype.held;
            done({ ...outcome, seen });
          });`);
      assert.deepEqual(result.answers, { size: 70000, echo: 1 });
      assert.ok(result.seen.length > 0, "the page's toJSON ran");
      for (const line of result.seen) {
        assert.doesNotMatch(line, /(^|,)key=/);
        assert.doesNotMatch(line, /[0-9a-f]{32}/);
      }
    }));

  test("no page script reaches the bridge's own element or answers its calls, whatever functions it replaces", (t) =>
    withApp(t, async (app) => {
      const outcome = await app.driver.executeAsyncScript(REPLACED_FUNCTIONS);
      assert.deepEqual(outcome.answers, {
        echo: "real",
        burst: { answer: 50, seen: Array.from({ length: 50 }, (_, i) => i) },
        large: [70000, 70000],
        fail: { rejected: "not forged" },
      });
      assert.ok(outcome.replaced > 0, "the replacements ran");
      assert.deepEqual(outcome.reached, []);
      assert.deepEqual(outcome.after, "after");
      // The calls posted through anything the replacements were handed never reached the shell.
      assert.deepEqual(app.openerLog(), []);
    }));

  test("a call nested deeper than the shell reads says so", (t) =>
    withApp(t, async (app) => {
      let value = 1;
      for (let i = 0; i < 200; i++) value = [value];
      const answer = await app.invoke("echo", { value });
      assert.equal(answer.ok, false);
      assert.match(answer.error, /^malformed page call: recursion limit exceeded at line 1 column \d+$/);
    }));

  test("a call with a bad channel value rejects before the command runs", (t) =>
    withApp(t, async (app) => {
      assert.deepEqual(await app.invoke("burst", { onEvent: "channel-1" }), {
        ok: false,
        error: "invalid channel value `channel-1`, expected a string in the `__CHANNEL__:ID` format",
        type: "string",
      });
    }));
});

describe("local storage", () => {
  test("survives a restart", async (t) => {
    const dataHome = freshFolder("data");
    try {
      await withApp(
        t,
        async (app) => {
          await app.driver.executeScript("localStorage.setItem('larkpen-settings', '{\"theme\":\"dark\"}')");
          await app.invoke("plugin:window|destroy", { label: "main" }).catch(() => {});
          assert.equal(await app.waitForExit(), 0);
        },
        { dataHome },
      );
      await withApp(
        t,
        async (app) => {
          const stored = await app.driver.executeScript("return localStorage.getItem('larkpen-settings')");
          assert.equal(stored, '{"theme":"dark"}');
        },
        { dataHome },
      );
    } finally {
      removeFolder(dataHome);
    }
  });
});

describe("links", () => {
  const addLink = (app, href, attributes = "") =>
    app.driver.executeScript(
      `const a = document.createElement("a"); a.id = "link"; a.href = arguments[0]; ${attributes}
       a.textContent = "a link"; a.style = "display:block;padding:20px"; document.body.prepend(a);`,
      href,
    );

  test("a click on an external link that opens a new window goes to the opener; the page stays", (t) =>
    withApp(t, async (app) => {
      await addLink(app, "https://example.com/page?q=1", "a.target = '_blank';");
      await app.driver.findElement({ id: "link" }).click();
      await waitFor("the opener log", () => app.openerLog().length > 0);
      assert.deepEqual(app.openerLog(), ["https://example.com/page?q=1"]);
      assert.equal(await app.driver.executeScript("return location.href"), "larkpen://localhost/index.html");
    }));

  test("a plain click on an external link does not navigate away from the app", (t) =>
    withApp(t, async (app) => {
      await addLink(app, "https://example.com/plain");
      await app.driver.executeScript("window.marker = 'still here'");
      await app.driver.findElement({ id: "link" }).click();
      await waitFor("the opener log", () => app.openerLog().length > 0);
      assert.deepEqual(app.openerLog(), ["https://example.com/plain"]);
      assert.equal(await app.driver.executeScript("return window.marker"), "still here");
    }));

  test("links outside the opener's scope open nothing", (t) =>
    withApp(t, async (app) => {
      await addLink(app, "file:///etc/hostname", "a.target = '_blank';");
      await app.driver.findElement({ id: "link" }).click();
      const answer = await app.invoke("echo", { value: 1 });
      assert.equal(answer.ok, true);
      assert.deepEqual(app.openerLog(), []);
      assert.equal(await app.driver.executeScript("return location.href"), "larkpen://localhost/index.html");
    }));
});

describe("the open dialog", () => {
  test("shows its title and answers null when the user cancels", (t) =>
    withApp(t, async (app) => {
      await app.driver.executeScript(`
        window.dialogAnswer = undefined;
        window.__larkpen.invoke("plugin:dialog|open", { options: { directory: true, multiple: false, title: "Pick a test vault" } })
          .then((value) => { window.dialogAnswer = { ok: true, value }; }, (error) => { window.dialogAnswer = { ok: false, error }; });`);
      await waitFor("the dialog", () => {
        try {
          return app.xwin("info", "Pick a test vault").startsWith("title=Pick a test vault");
        } catch {
          return false;
        }
      });
      app.xwin("close", "Pick a test vault");
      const answer = await waitFor("the answer", () => app.driver.executeScript("return window.dialogAnswer"));
      assert.deepEqual(answer, { ok: true, value: null });
    }));
});

describe("closing", () => {
  test("without a close listener the close button closes the window and the program exits with 0", (t) =>
    withApp(t, async (app) => {
      app.xwin("close");
      assert.equal(await app.waitForExit(), 0);
    }));

  test("with a close listener the page finishes its work first, then destroys the window; exit code 0", (t) =>
    withApp(t, async (app) => {
      const listening = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const bridge = window.__larkpen;
        const channel = bridge.registerChannel(async (event) => {
          await bridge.invoke("pause", { ms: 300 });
          await bridge.invoke("plugin:opener|open_url", { url: "https://finished.example/" + event.event + "/" + event.id });
          await bridge.invoke("plugin:window|destroy", { label: "main" });
        });
        bridge.invoke("plugin:event|listen", { event: "larkpen://close-requested", target: "main", handler: "__CHANNEL__:" + channel })
          .then(done, (e) => done(String(e)));`);
      assert.equal(typeof listening, "number");
      app.xwin("close");
      assert.equal(await app.waitForExit(), 0);
      assert.deepEqual(app.openerLog(), [`https://finished.example/larkpen://close-requested/${listening}`]);
    }));

  test("a reloaded page's old close listener does not hold the window open", (t) =>
    withApp(t, async (app) => {
      await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const bridge = window.__larkpen;
        const channel = bridge.registerChannel(() => {});
        bridge.invoke("plugin:event|listen", { event: "larkpen://close-requested", target: "main", handler: "__CHANNEL__:" + channel })
          .then(done, (e) => done(String(e)));`);
      await app.driver.navigate().refresh();
      await waitFor("the page", () => app.driver.executeScript("return typeof window.__larkpen === 'object'"));
      app.xwin("close");
      assert.equal(await app.waitForExit(), 0);
    }));

  test("after unlisten the close button closes the window again", (t) =>
    withApp(t, async (app) => {
      const outcome = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const bridge = window.__larkpen;
        const channel = bridge.registerChannel(() => bridge.invoke("plugin:opener|open_url", { url: "https://wrong.example/" }));
        bridge.invoke("plugin:event|listen", { event: "larkpen://close-requested", target: "main", handler: "__CHANNEL__:" + channel })
          .then((id) => bridge.invoke("plugin:event|unlisten", { event: "larkpen://close-requested", eventId: id }))
          .then(done, (e) => done(String(e)));`);
      assert.equal(outcome, null);
      app.xwin("close");
      assert.equal(await app.waitForExit(), 0);
      assert.deepEqual(app.openerLog(), []);
    }));
});
