// A first run on a fresh machine, as scripts/setup and scripts/run leave it:
// with no network the Chinese labels draw in the local CJK font, an account
// kept in the stand-in's accounts file signs in after the stand-in restarts,
// scripts/run without a display stops before it builds anything, and the
// set-up's Node.js runs every package its npm ci installs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  find,
  freshFolder,
  product,
  removeFolder,
  root,
  saveScreenshot,
  startDriver,
  typeInto,
  withApp,
} from "../support/app.mjs";
import { startStandin } from "../support/standin.mjs";

// Runs body with a stand-in started with these arguments and a driver whose
// programs talk to it (the driver hands its own environment to them).
async function withStandin(args, body) {
  const standin = startStandin(args);
  try {
    const base = await standin.base();
    process.env.LARKPEN_CLOUD_API_BASE = base;
    const driver = await startDriver();
    try {
      return await body({ standin, base, driver });
    } finally {
      driver.stop();
    }
  } finally {
    await standin.stop();
  }
}

// For each selector: the element's font list, and whether its Han characters
// draw exactly as in Noto Sans CJK SC and unlike Noto Serif CJK SC (where no
// CJK font is installed, all three draw the same boxes).
const DRAW_LABELS = `
  const draw = (font, text) => {
    const canvas = document.createElement("canvas");
    canvas.width = 64 * text.length;
    canvas.height = 80;
    const context = canvas.getContext("2d");
    context.font = font;
    context.textBaseline = "top";
    context.fillText(text, 0, 8);
    return context.getImageData(0, 0, canvas.width, canvas.height).data;
  };
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  return arguments[0].map((selector) => {
    const style = getComputedStyle(document.querySelector(selector));
    const text = document.querySelector(selector).textContent.replace(/[^\\p{Script=Han}]/gu, "");
    const at = (family) => draw(style.fontWeight + " 48px " + family, text);
    const shown = at(style.fontFamily);
    return {
      selector,
      text,
      family: style.fontFamily,
      cjk: same(shown, at('"Noto Sans CJK SC"')),
      notSerif: !same(shown, at('"Noto Serif CJK SC"')),
    };
  });`;

// Whether an emoji drawn in the page's own font list has coloured pixels.
const EMOJI_IN_COLOUR = `
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 64;
  const context = canvas.getContext("2d");
  context.font = "48px " + getComputedStyle(document.documentElement).fontFamily;
  context.textBaseline = "top";
  context.fillText("\\u{1F600}", 0, 0);
  const data = context.getImageData(0, 0, 64, 64).data;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] > 200 && Math.abs(data[i] - data[i + 2]) > 80) return true;
  }
  return false;`;

test("with no network the sign-in screen's Chinese labels draw in the local CJK font", (t) =>
  withStandin([], ({ driver }) =>
    withApp(
      driver.url,
      t,
      async (app) => {
        await app.driver.executeScript("localStorage.setItem('larkpen-settings', JSON.stringify({ language: 'zh-CN' }))");
        await app.driver.navigate().refresh();
        assert.equal(await (await find(app, ".desktop-auth-form h2")).getText(), "欢迎回来");
        await find(app, ".desktop-auth-segments button");
        const labels = await app.driver.executeScript(DRAW_LABELS, [".desktop-auth-form h2", ".desktop-auth-segments button"]);
        for (const label of labels) {
          assert.ok(label.text.length > 0, `${label.selector} holds Chinese text`);
          assert.match(label.family, /^(Manrope|"DM Sans"), "Noto Sans CJK SC", "Noto Color Emoji", /, label.selector);
          assert.ok(label.cjk && label.notSerif, `${label.selector} "${label.text}" draws in Noto Sans CJK SC`);
        }
        assert.ok(await app.driver.executeScript(EMOJI_IN_COLOUR), "an emoji draws in colour");
        await saveScreenshot(app, t, "sign-in-zh-CN");
      },
      { binary: product },
    ),
  ));

test("an account in the stand-in's accounts file signs in after the stand-in restarts, and its session holds", async (t) => {
  const folder = freshFolder("standin");
  const accountsFile = join(folder, "larkpen-cloud-standin", "accounts.json");
  const dataHome = freshFolder("data");
  const user = { email: "dee@example.com", password: "a passphrase from yesterday" };
  const run = (body) => withStandin(["--accounts-file", accountsFile], body);
  try {
    // Yesterday's run: the account is registered.
    await run(async ({ standin, base }) => {
      const post = (path, body) =>
        fetch(`${base}${path}`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
      assert.equal((await post("/auth/email/send-code", { email: user.email })).status, 200);
      const code = await standin.code(user.email);
      const registered = await post("/auth/register", { ...user, displayName: "Dee", verificationCode: code });
      assert.equal(registered.status, 200);
    });
    // Today's: the same credentials sign in in the window.
    await run(({ driver }) =>
      withApp(
        driver.url,
        t,
        async (app) => {
          await find(app, ".desktop-auth-form");
          await typeInto(app, "email", user.email);
          await typeInto(app, "current-password", user.password);
          await (await find(app, ".desktop-auth-submit")).click();
          await find(app, ".app-shell .title-input");
        },
        { binary: product, dataHome },
      ),
    );
    // Tomorrow's: the stored session is still good, so the window opens on the workspace.
    await run(({ driver }) =>
      withApp(
        driver.url,
        t,
        async (app) => {
          await find(app, ".app-shell .title-input");
          assert.equal((await app.driver.findElements({ css: ".desktop-auth-shell" })).length, 0);
        },
        { binary: product, dataHome },
      ),
    );
  } finally {
    removeFolder(folder);
    removeFolder(dataHome);
  }
});

test("scripts/run without a display that answers says so at once, before it builds anything", () => {
  for (const [display, said] of [
    [undefined, /and none was found\n\(DISPLAY and WAYLAND_DISPLAY are not set\)\. Either:\n/],
    [":65000", /and the one named\n\(DISPLAY=:65000\) does not answer\. Either:\n/],
  ]) {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    if (display) env.DISPLAY = display;
    const run = spawnSync(join(root, "scripts", "run"), [], { env, encoding: "utf8", timeout: 30000 });
    assert.equal(run.status, 1, run.stderr);
    assert.match(run.stderr, said);
    assert.match(run.stderr, /ssh -X/);
    // The build prints its steps on standard output.
    assert.equal(run.stdout, "");
  }
});

// Whether the version (three numbers) meets an engines range as npm writes
// them: ranges joined by "||", each of comparators (>=, >, <=, <, =, ^, ~ or
// none) on versions that may lack their minor or patch number.
function satisfies(version, range) {
  const parse = (text) => text.replace(/^v/, "").split(".").map(Number);
  const compare = (a, b) => {
    for (let i = 0; i < 3; i++) if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) - (b[i] ?? 0);
    return 0;
  };
  const have = parse(version);
  return range.split("||").some((alternative) => {
    const comparators = alternative.trim().replace(/([<>=^~]+)\s+/g, "$1").split(/\s+/).filter(Boolean);
    return comparators.every((comparator) => {
      const [, operator, text] = comparator.match(/^([<>=^~]*)(v?[\d.]+)$/) ?? assert.fail("an engines range npm writes: " + range);
      const want = parse(text);
      const order = compare(have, want);
      if (operator === ">=") return order >= 0;
      if (operator === ">") return order > 0;
      if (operator === "<=") return order <= 0;
      if (operator === "<") return order < 0;
      // Bare, "=", "^" and "~": from the version named, up to its next major
      // ("^" and bare major), minor ("~" or a bare major.minor) or patch.
      const width = operator === "^" ? want.findIndex((part) => part !== 0) + 1 || 3 : operator === "~" ? Math.min(want.length, 2) : want.length;
      const next = [...want.slice(0, width - 1), want[width - 1] + 1];
      return order >= 0 && compare(have, next) < 0;
    });
  });
}

test("the Node.js the set-up accepts runs every package of the front end and the window tests", () => {
  const minimum = readFileSync(join(root, "scripts", "setup"), "utf8").match(/^node_minimum=([\d.]+)$/m)?.[1];
  assert.ok(minimum, "scripts/setup names the oldest Node.js it accepts");
  const refusals = [];
  for (const project of ["ui", "tests/e2e"]) {
    const lock = JSON.parse(readFileSync(join(root, project, "package-lock.json"), "utf8"));
    for (const [path, entry] of Object.entries(lock.packages)) {
      const range = entry.engines?.node;
      if (range === undefined) continue;
      // npm ci warns of a package that the node running it does not meet.
      for (const version of [minimum, process.versions.node]) {
        if (!satisfies(version, range)) refusals.push(`${project}: ${path || "the project"} ${entry.version ?? ""} asks for node ${range}, not ${version}`);
      }
    }
  }
  assert.deepEqual(refusals, []);
  assert.ok(satisfies(process.versions.node, ">=" + minimum), "these tests run on a Node.js the set-up accepts");
});

test("the set-up stops at a Node.js older than the one its packages run on, and says which to install", () => {
  const folder = freshFolder("old-node");
  try {
    const npmRan = join(folder, "npm-ran");
    writeFileSync(join(folder, "node"), '#!/bin/sh\necho 18.20.4\n');
    writeFileSync(join(folder, "npm"), `#!/bin/sh\ntouch '${npmRan}'\n`);
    chmodSync(join(folder, "node"), 0o755);
    chmodSync(join(folder, "npm"), 0o755);
    const env = { ...process.env, PATH: folder + ":" + process.env.PATH };
    const run = spawnSync(join(root, "scripts", "setup"), [], { env, encoding: "utf8", timeout: 60000 });
    assert.equal(run.status, 1, run.stderr);
    assert.match(run.stderr, /Node\.js 18\.20\.4 is older than 20\.19\.0, the oldest the front end's tools run on;\ninstall Node\.js 20\.19\.0 or later/);
    assert.equal(existsSync(npmRan), false, "npm never ran");
  } finally {
    removeFolder(folder);
  }
});

test("the engines ranges read as npm reads them", () => {
  const cases = [
    ["20.20.2", ">=22.0.0", false],
    ["20.20.2", "^20.19.0 || >=22.12.0", true],
    ["22.1.0", "^20.19.0 || >=22.12.0", false],
    ["20.19.0", ">= 12.0.0", true],
    ["20.19.0", "20 || >=22", true],
    ["21.0.0", "20 || >=22", false],
    ["20.19.0", ">=v12.22.7", true],
    ["20.19.0", "^10 || ^12.20.0 || ^14.13.0 || >=15.0.0", true],
    ["14.1.0", "^10 || ^12.20.0 || ^14.13.0 || >=15.0.0", false],
    ["0.3.1", "^0.3.0", true],
    ["0.4.0", "^0.3.0", false],
    ["18.20.4", ">=20.19.0", false],
  ];
  for (const [version, range, expected] of cases) assert.equal(satisfies(version, range), expected, `${version} in ${range}`);
});
