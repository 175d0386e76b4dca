// Starts the shell's test program (or the product) under WebKitWebDriver and
// gives the tests a driver, the program's pid, its exit code and opener log.
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { By, WebDriver, Capabilities, error: driverError } = require("selenium-webdriver");
const { Executor, HttpClient } = require("selenium-webdriver/http");

const here = dirname(fileURLToPath(import.meta.url));
export const root = resolve(here, "..", "..", "..");
export const build = process.env.LARKPEN_BUILD_DIR ?? join(root, "build");
export const testProgram = join(build, "tests", "e2e", "larkpen-shell-test");
export const product = join(build, "larkpen");
const xwinTool = join(build, "tests", "e2e", "xwin");
const desktopTool = join(build, "tests", "e2e", "xdesktop");
const runApp = join(here, "..", "tools", "run-app");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Checks until check answers something truthy and answers that. The time-out
// bounds a test that hangs, with room for a machine that runs other suites
// beside this one: how fast a thing happens is the benchmarks' to say.
export async function waitFor(what, check, { timeout = 60000, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// One WebKitWebDriver for a test file.
export async function startDriver() {
  const port = await freePort();
  const process_ = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  const url = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver", async () => {
    try {
      const reply = await fetch(`${url}/status`);
      return reply.ok;
    } catch {
      return false;
    }
  });
  return {
    url,
    stop() {
      process_.kill("SIGTERM");
    },
  };
}

export function freshFolder(name) {
  return mkdtempSync(join(tmpdir(), `larkpen-e2e-${name}-`));
}

// One run of the program with its own data folder (kept across launch calls
// that pass the same dataHome, as a restart does) and env set in its environment.
export async function launch(driverUrl, { binary = testProgram, dataHome = freshFolder("data"), env = {} } = {}) {
  const state = join(freshFolder("state"), "app");
  const openerLog = `${state}.opener`;
  writeFileSync(openerLog, "");
  const capabilities = new Capabilities({
    "webkitgtk:browserOptions": {
      binary: runApp,
      args: [binary, dataHome, openerLog, state, ...Object.entries(env).map(([name, value]) => `${name}=${value}`), "--automation"],
    },
  });
  const driver = WebDriver.createSession(new Executor(new HttpClient(driverUrl)), capabilities);
  await driver.getSession();
  const pid = Number(readFileSync(`${state}.pid`, "utf8").trim());
  const app = {
    driver,
    pid,
    dataHome,
    openerLog: () => readFileSync(openerLog, "utf8").split("\n").filter(Boolean),
    exitCode: () => (existsSync(`${state}.exit`) ? Number(readFileSync(`${state}.exit`, "utf8").trim()) : null),
    waitForExit: () => waitFor("the program to exit", () => app.exitCode() !== null).then(() => app.exitCode()),
    xwin: (command, title) =>
      execFileSync(xwinTool, [command, String(pid), ...(title ? [title] : [])], {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "pipe"],
      }).trim(),
    // Drags the files from the desktop onto the window at x, y of its inside
    // and drops them there; "dropped", or "refused" when the window would not take them.
    dropFiles: (x, y, paths) => {
      const run = spawnSync(desktopTool, ["drop", String(pid), String(Math.round(x)), String(Math.round(y)), ...paths], {
        encoding: "utf8",
        timeout: 30000,
      });
      return run.stdout.trim();
    },
    // Drags with the mouse inside the window, from x1, y1 to x2, y2.
    pressDrag: (x1, y1, x2, y2) =>
      execFileSync(desktopTool, ["press-drag", String(pid), ...[x1, y1, x2, y2].map((n) => String(Math.round(n)))], {
        stdio: ["ignore", "ignore", "pipe"],
      }),
    // Presses the keys of `text` through XTEST, one every `interval` ms as a
    // keyboard sends them, wherever the keyboard focus is; resolves to each
    // press's send time (ms on the real-time clock).
    typeKeys: (interval, text) =>
      new Promise((resolve, reject) => {
        const tool = spawn(desktopTool, ["type", String(pid), String(interval), text], { stdio: ["ignore", "pipe", "inherit"] });
        let out = "";
        tool.stdout.on("data", (chunk) => (out += chunk));
        tool.on("error", reject);
        tool.on("exit", (code) => {
          const times = out.split("\n").filter(Boolean).map(Number);
          if (code === 0 && times.length === text.length) resolve(times);
          else reject(new Error(`xdesktop type ended with ${code} after ${times.length} keys`));
        });
      }),
    // Starts pressing the keys of `text` as typeKeys does, for a test that ends
    // the program while they go: `sent` holds each press's send time so far,
    // and `ended` resolves to all of them once the helper stops, however it ends.
    startTyping: (interval, text) => {
      const tool = spawn(desktopTool, ["type", String(pid), String(interval), text], { stdio: ["ignore", "pipe", "ignore"] });
      const sent = [];
      let rest = "";
      tool.stdout.on("data", (chunk) => {
        const lines = (rest + chunk).split("\n");
        rest = lines.pop();
        sent.push(...lines.filter(Boolean).map(Number));
      });
      const ended = new Promise((resolve) => tool.on("exit", () => resolve(sent)));
      return { sent, ended };
    },
    // Moves the mouse to x, y inside the window and leaves it there.
    pointTo: (x, y) =>
      execFileSync(desktopTool, ["point", String(pid), ...[x, y].map((n) => String(Math.round(n)))], {
        stdio: ["ignore", "ignore", "pipe"],
      }),
    // Turns the mouse wheel with the mouse at x, y inside the window, `notches` down (up when negative).
    wheel: (x, y, notches) =>
      execFileSync(desktopTool, ["wheel", String(pid), ...[x, y, notches].map((n) => String(Math.round(n)))], {
        stdio: ["ignore", "ignore", "pipe"],
      }),
    // Calls window.__larkpen.invoke in the page; resolves to {ok, value} or {ok: false, error}.
    invoke: (command, args) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__larkpen.invoke(arguments[0], arguments[1]).then(
           (value) => done({ ok: true, value }),
           (error) => done({ ok: false, error, type: typeof error }));`,
        command,
        args,
      ),
    async stop() {
      try {
        await driver.quit();
      } catch {
        // The window may be gone already.
      }
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // Already ended.
      }
    },
  };
  await waitFor("the bridge", () => driver.executeScript("return typeof window.__larkpen === 'object' && document.readyState === 'complete'"));
  return app;
}

// The first element matching the selector, once there is one.
export const find = (app, css) => waitFor(css, async () => (await app.driver.findElements(By.css(css)))[0]);

// Clicks the element the locator finds, finding it again when the page
// replaced it between the two steps (a preview still filling in re-renders
// its pieces); a stale element is refused before any click reaches the page.
export async function clickCurrent(app, locator) {
  return waitFor(`a click on ${locator}`, async () => {
    try {
      await (await app.driver.findElement(locator)).click();
      return true;
    } catch (error) {
      if (error instanceof driverError.StaleElementReferenceError) return false;
      throw error;
    }
  });
}

// Replaces the text of the input with this autocomplete name.
export async function typeInto(app, autocomplete, text) {
  const field = await find(app, `input[autocomplete="${autocomplete}"]`);
  await field.clear();
  await field.sendKeys(text);
}

// Saves a screenshot of the window in the test output folder as NAME.png,
// named in the test's output; answers the file's path.
export async function saveScreenshot(app, t, name) {
  const output = process.env.LARKPEN_E2E_OUTPUT ?? join(build, "e2e-output");
  mkdirSync(output, { recursive: true });
  const file = join(output, `${name.replace(/[^A-Za-z0-9]+/g, "-").slice(0, 80)}.png`);
  writeFileSync(file, Buffer.from(await app.driver.takeScreenshot(), "base64"));
  t.diagnostic(`screenshot: ${file}`);
  return file;
}

// Runs body with a fresh program; a failing test leaves a screenshot of the
// window in the test output folder.
export async function withApp(driverUrl, t, body, options = {}) {
  const app = await launch(driverUrl, options);
  try {
    return await body(app);
  } catch (error) {
    try {
      await saveScreenshot(app, t, t.name);
    } catch {
      // The window may be gone.
    }
    throw error;
  } finally {
    await app.stop();
  }
}

// Offers the file's bytes as type on the clipboard, as another program
// would, until stop() is called.
export async function offerOnClipboard(type, path) {
  const owner = spawn(desktopTool, ["clip", type, path], { stdio: ["pipe", "pipe", "inherit"] });
  let said = "";
  owner.stdout.on("data", (chunk) => {
    said += chunk;
  });
  await waitFor("the clipboard", () => said.includes("ready") || owner.exitCode !== null);
  if (!said.includes("ready")) throw new Error("xdesktop could not take the clipboard");
  return {
    stop() {
      owner.stdin.end();
    },
  };
}

export function removeFolder(path) {
  rmSync(path, { recursive: true, force: true });
}
