// The product window against the stand-in cloud: registering with the mailed
// code, signing out and in, landing in the workspace after a restart, panel
// widths kept across restarts, and the sign-in screen's language.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { find, freshFolder, launch, offerOnClipboard, product, removeFolder, startDriver, typeInto, waitFor } from "../support/app.mjs";
import { startStandin } from "../support/standin.mjs";

const require = createRequire(import.meta.url);
const { By, Key } = require("selenium-webdriver");

let driver;
let standin;
before(async () => {
  standin = startStandin();
  // The product's account client talks to the stand-in instead of the built-in service.
  process.env.LARKPEN_CLOUD_API_BASE = await standin.base();
  driver = await startDriver();
});
after(() => {
  driver?.stop();
  standin?.stop();
});

const waitForWorkspace = (app) => find(app, ".app-shell .title-input");
const waitForSignIn = (app) => find(app, ".desktop-auth-form");

// One data folder per story, kept across restarts as a real user's is.
async function story(body) {
  const dataHome = freshFolder("workspace");
  let app;
  const start = async (env) => {
    app = await launch(driver.url, { binary: product, dataHome, env });
    return app;
  };
  // A restart closes the window the way the app does, so the web view writes its storage out.
  const restart = async () => {
    await app.invoke("plugin:window|destroy", { label: "main" }).catch(() => {});
    await app.waitForExit();
    await app.stop();
    return start();
  };
  try {
    await body({ start, restart });
  } finally {
    await app?.stop();
    removeFolder(dataHome);
  }
}

async function setLanguage(app, language) {
  await app.driver.executeScript(
    "localStorage.setItem('larkpen-settings', JSON.stringify({ language: arguments[0] }))",
    language,
  );
}

async function register(app, { name, email, password }) {
  await waitForSignIn(app);
  await (await find(app, ".desktop-auth-segments button:nth-child(2)")).click();
  await typeInto(app, "name", name);
  await typeInto(app, "email", email);
  await (await find(app, ".desktop-verification-field button")).click();
  const code = await standin.code(email);
  await typeInto(app, "one-time-code", code);
  await typeInto(app, "new-password", password);
  await (await find(app, ".desktop-auth-submit")).click();
}

describe("the account road", () => {
  test("register with the mailed code, sign out, sign in, and restart into the workspace", () =>
    story(async ({ start, restart }) => {
      let app = await start();
      const user = { name: "Ann", email: "ann@example.com", password: "a long passphrase" };
      await register(app, user);
      const title = await waitForWorkspace(app);
      assert.equal(await title.getAttribute("value"), "2026-08-27");
      const trigger = await find(app, ".account-trigger");
      assert.match(await trigger.getAttribute("aria-label"), /^Ann，剩余 \d+$/);

      await trigger.click();
      await (await find(app, ".account-logout")).click();
      await (await find(app, ".confirm-danger")).click();
      await waitForSignIn(app);

      await typeInto(app, "email", user.email);
      await typeInto(app, "current-password", user.password);
      await (await find(app, ".desktop-auth-submit")).click();
      await waitForWorkspace(app);

      app = await restart();
      await waitForWorkspace(app);
      assert.equal((await app.driver.findElements(By.css(".desktop-auth-shell"))).length, 0);
    }));

  test("a wrong code is refused with the service's text and the form keeps its fields", () =>
    story(async ({ start }) => {
      const app = await start();
      await waitForSignIn(app);
      await (await find(app, ".desktop-auth-segments button:nth-child(2)")).click();
      await typeInto(app, "name", "Bo");
      await typeInto(app, "email", "bo@example.com");
      await (await find(app, ".desktop-verification-field button")).click();
      await standin.code("bo@example.com");
      // Stand-in codes run from 100000 up, so this one is always wrong. It is pasted as a mail
      // gives it, with words and blanks around the digits, which the field drops.
      const code = await find(app, 'input[autocomplete="one-time-code"]');
      const words = join(freshFolder("clipboard"), "code.txt");
      for (const [pasted, kept] of [["code: 000000", "000000"], ["00 00 00", "000000"]]) {
        writeFileSync(words, pasted);
        const clipboard = await offerOnClipboard("UTF8_STRING", words);
        try {
          await code.clear();
          await code.sendKeys(Key.chord(Key.CONTROL, "v"));
          await waitFor(`the digits of ${pasted}`, async () => (await code.getAttribute("value")) === kept);
        } finally {
          clipboard.stop();
        }
      }
      await typeInto(app, "new-password", "another passphrase");
      await (await find(app, ".desktop-auth-submit")).click();
      const error = await find(app, ".desktop-auth-feedback .error");
      assert.equal(await error.getText(), "验证码错误或已过期");
      assert.equal(await (await find(app, 'input[autocomplete="email"]')).getAttribute("value"), "bo@example.com");
    }));
});

describe("Google sign-in", () => {
  const control = async (path, body) => {
    const base = process.env.LARKPEN_CLOUD_API_BASE.replace(/\/api$/, "");
    const reply = await fetch(`${base}${path}`, { method: "POST", body: JSON.stringify(body) });
    assert.ok(reply.ok, `${path} answered ${reply.status}`);
  };
  // The attempt's id travels in the sign-in page's address that the back end opened.
  const openedAttempt = (app) =>
    waitFor("the browser to be opened", () => app.openerLog().map((line) => /[?&]state=([0-9a-f]{64})/.exec(line)?.[1]).find(Boolean));

  test("completes in the browser and lands in the workspace", () =>
    story(async ({ start }) => {
      const app = await start();
      await setLanguage(app, "en");
      await app.driver.navigate().refresh();
      await (await find(app, ".desktop-google-auth")).click();
      const waiting = await find(app, ".desktop-google-auth");
      assert.equal(await waiting.getAttribute("aria-label"), "Waiting for browser authorization");
      assert.equal(await waiting.isEnabled(), false);
      await control("/__control/google/complete", { attemptId: await openedAttempt(app), email: "gail@example.com" });
      await waitForWorkspace(app);
    }));

  test("a refused authorization shows its text, and a cancel shows none", () =>
    story(async ({ start }) => {
      const app = await start();
      await setLanguage(app, "en");
      await app.driver.navigate().refresh();
      await control("/__control/replies", {
        method: "POST",
        path: "/api/auth/google/desktop/claim",
        status: 400,
        body: JSON.stringify({ code: "access_denied" }),
        contentType: "application/json",
      });
      await (await find(app, ".desktop-google-auth")).click();
      const error = await find(app, ".desktop-auth-feedback .error");
      assert.equal(await error.getText(), "Google authorization was canceled");
      await fetch(`${process.env.LARKPEN_CLOUD_API_BASE.replace(/\/api$/, "")}/__control/replies`, { method: "DELETE" });

      await (await find(app, ".desktop-google-auth")).click();
      await (await find(app, ".desktop-google-cancel")).click();
      await waitFor("the Google button to be free again", async () => (await find(app, ".desktop-google-auth")).isEnabled());
      assert.equal((await app.driver.findElements(By.css(".desktop-auth-feedback .error"))).length, 0);
    }));
});

describe("Google sign-in without a browser", () => {
  test("a browser that cannot be started shows why, and the button is free again", () =>
    story(async ({ start }) => {
      // The real opener (no opener log) with an xdg-open that fails as one
      // without any handler does.
      const bin = freshFolder("bin");
      const seen = join(bin, "seen");
      writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s' "$1" > '${seen}'\nexit 3\n`, { mode: 0o755 });
      try {
        const app = await start({ LARKPEN_OPENER_LOG: "", PATH: `${bin}:${process.env.PATH}` });
        await (await find(app, ".desktop-google-auth")).click();
        const error = await find(app, ".desktop-auth-feedback .error");
        assert.equal(await error.getText(), "无法打开系统浏览器: xdg-open exited with status 3");
        assert.match(readFileSync(seen, "utf8"), /^https:\/\/[^ ]+\/o\/oauth2\/v2\/auth\?/);
        await waitFor("the Google button to be free again", async () => (await find(app, ".desktop-google-auth")).isEnabled());
      } finally {
        removeFolder(bin);
      }
    }));
});

describe("the layout", () => {
  test("panels resize and keep their width after a restart", () =>
    story(async ({ start, restart }) => {
      let app = await start();
      await register(app, { name: "Cy", email: "cy@example.com", password: "yet another passphrase" });
      await waitForWorkspace(app);
      const left = await find(app, ".resize-left");
      await left.sendKeys(Key.END);
      const right = await find(app, ".resize-right");
      const startWidth = Number(await right.getAttribute("aria-valuenow"));
      // The right panel's handle sits on its left edge: dragging it left widens the panel.
      await app.driver.actions().move({ origin: right }).press().move({ origin: right, x: -64, y: 0 }).release().perform();
      await waitFor("the right panel to widen", async () => Number(await right.getAttribute("aria-valuenow")) === startWidth + 64);
      assert.equal(await left.getAttribute("aria-valuenow"), "360");

      app = await restart();
      await waitForWorkspace(app);
      assert.equal(await (await find(app, ".resize-left")).getAttribute("aria-valuenow"), "360");
      assert.equal(await (await find(app, ".resize-right")).getAttribute("aria-valuenow"), String(startWidth + 64));
      const rail = await find(app, ".rail");
      assert.equal(await app.driver.executeScript("return arguments[0].getBoundingClientRect().width", rail), 360);
    }));
});

describe("the interface language", () => {
  test("switching it changes the sign-in screen", () =>
    story(async ({ start, restart }) => {
      let app = await start();
      await waitForSignIn(app);
      const heading = async () => (await find(app, ".desktop-auth-form h2")).getText();
      for (const [language, text, submit] of [
        ["es", "Bienvenido de nuevo", "Entrar en Larkpen"],
        ["ja", "おかえりなさい", "Larkpen にログイン"],
        ["zh-CN", "欢迎回来", "登录 Larkpen"],
      ]) {
        await setLanguage(app, language);
        app = await restart();
        await waitForSignIn(app);
        assert.equal(await heading(), text);
        assert.equal(await (await find(app, ".desktop-auth-submit")).getAttribute("aria-label"), submit);
        assert.equal(await app.driver.executeScript("return document.documentElement.lang"), language);
      }
    }));
});
