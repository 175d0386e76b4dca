// The product window on a real vault: the stand-in cloud and one driver (for
// a test file, or a bench run), a signed-in user whose data folder remembers
// a vault of the given files (made with the headless console), and the window
// opened on it.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";
import { build, find, freshFolder, launch, product, removeFolder, startDriver, waitFor } from "./app.mjs";
import { startStandin } from "./standin.mjs";

const require = createRequire(import.meta.url);
const { Key } = require("selenium-webdriver");

const consoleProgram = join(build, "tools", "larkpen-invoke", "larkpen-invoke");

/** Fresh folders, made at once and all removed at removeAll(). */
function keptFolders() {
  const made = [];
  return {
    make(name) {
      const folder = freshFolder(name);
      made.push(folder);
      return folder;
    },
    removeAll: () => made.forEach(removeFolder),
  };
}

/**
 * Starts the stand-in cloud and one driver; answers the set-up helpers on
 * them, and stop(), which ends both and removes every folder in `folders`.
 */
export async function startVaultWindows(folders = keptFolders()) {
  const standin = startStandin();
  const apiBase = await standin.base();
  // The driver starts the program with its own environment.
  process.env.LARKPEN_CLOUD_API_BASE = apiBase;
  let driver;
  try {
    driver = await startDriver();
  } catch (error) {
    await standin.stop();
    throw error;
  }
  let accounts = 0;

  /** Runs calls through the headless console on the given application data; answers the last one's value. */
  const console_ = (dataHome, calls) => {
    const out = execFileSync(consoleProgram, [], {
      env: { ...process.env, XDG_DATA_HOME: dataHome, LARKPEN_CLOUD_API_BASE: apiBase },
      encoding: "utf8",
      input: calls.map((call) => `${JSON.stringify(call)}\n`).join(""),
      // Room for answers that carry whole notes (recovery copies of a long chapter).
      maxBuffer: 256 * 1024 * 1024,
    });
    const answer = JSON.parse(out.trim().split("\n").at(-1));
    if ("error" in answer) throw new Error(`${calls.at(-1)[0]}: ${answer.error}`);
    return answer.ok;
  };
  const invoke = (dataHome, command, args = {}) => console_(dataHome, [[command, args]]);

  /** The product window on the data folder, with `env` in its environment. */
  const launchOn = (dataHome, { env = {} } = {}) => launch(driver.url, { binary: product, dataHome, env });

  return {
    apiBase,
    origin: new URL(apiBase).origin,

    /** Runs one command through the console on the given application data, outside any vault. */
    invoke,

    /** Runs one vault command in the remembered vault, which a console opens with `restore_vault` first. */
    invokeInVault: (dataHome, command, args = {}) => console_(dataHome, [["restore_vault", {}], [command, args]]),

    /**
     * A signed-in user (named `displayName`) with a remembered vault holding
     * the given files (path to text or bytes), ready for the window.
     */
    async prepare(files, { displayName = "Writer" } = {}) {
      const dataHome = folders.make("data");
      const vault = folders.make("vault");
      for (const [path, data] of Object.entries(files)) {
        mkdirSync(join(vault, path, ".."), { recursive: true });
        writeFileSync(join(vault, path), data);
      }
      invoke(dataHome, "choose_vault", { path: vault });
      const email = `writer${++accounts}@example.com`;
      invoke(dataHome, "send_skyfolio_verification_code", { email, language: "zh-CN" });
      const code = await standin.code(email);
      invoke(dataHome, "register_skyfolio", {
        input: { displayName, email, verificationCode: code, password: "a long enough password" },
      });
      return { dataHome, vault, email, disk: (path) => readFileSync(join(vault, path), "utf8") };
    },

    /** A folder of its own, removed with the others at stop(). */
    folder: folders.make,

    /** The product window on the data folder as it starts, whatever it shows. */
    launch: launchOn,

    /** The product window on the data folder, once it shows the vault's note at `notePath`. */
    async open(dataHome, notePath, options) {
      const app = await launchOn(dataHome, options);
      try {
        await waitForNote(app, notePath);
      } catch (error) {
        // One window at a time: the driver takes no second session while this one lives.
        await app.stop();
        throw error;
      }
      return app;
    },

    async stop() {
      driver.stop();
      await standin.stop();
      folders.removeAll();
    },
  };
}

/** Starts the stand-in and the driver before the file's tests and stops them after; answers the helpers. */
export function vaultWindows() {
  // Node may run a file's own before hooks alongside this one, so its folders come at once.
  const folders = keptFolders();
  let windows;
  before(async () => {
    windows = await startVaultWindows(folders);
  });
  after(() => windows?.stop());
  // The helpers exist once the hook has run; these reach them then.
  const later =
    (name) =>
    (...args) =>
      windows[name](...args);
  return {
    invoke: later("invoke"),
    invokeInVault: later("invokeInVault"),
    prepare: later("prepare"),
    folder: folders.make,
    launch: later("launch"),
    open: later("open"),
    /** The stand-in's address without its API path, where its control routes are. */
    get origin() {
      return windows.origin;
    },
  };
}

/** Waits until the workspace shows the vault's note at `notePath`. */
export const waitForNote = (app, notePath) =>
  // A start-up on a busy machine (the suites run side by side) may take longer than a step in the page.
  waitFor(`the workspace with ${notePath}`, () => statusPath(app).then((path) => path === notePath));

/** The vault path of the note in the editor, as the status bar shows it. */
export const statusPath = (app) =>
  app.driver.executeScript("return document.querySelector('.statusbar-path')?.textContent.trim() ?? ''");

/** Page script: types `text` at the end of the editor's text, as a keyboard would. */
export const TYPE_AT_END = `
  function typeAtEnd(text) {
    const content = document.querySelector(".cm-content");
    content.focus();
    const range = document.createRange();
    range.selectNodeContents(content.lastElementChild ?? content);
    range.collapse(false);
    const selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return document.execCommand("insertText", false, text);
  }`;

/** Types at the end of the editor's text; the editor takes it from the edited DOM, as from a keyboard. */
export async function typeAtEnd(app, text) {
  await (await app.driver.findElement({ css: ".cm-content" })).click();
  const typed = await app.driver.executeScript(`${TYPE_AT_END} return typeAtEnd(arguments[0]);`, text);
  assert.equal(typed, true);
}

/**
 * Puts the caret at the end of the note's text and the pointer over the
 * window, where the keyboard follows it (there is no window manager).
 */
export async function caretAtEnd(app) {
  const [x, y] = await app.driver.executeScript(
    `const box = document.querySelector(".statusbar").getBoundingClientRect(); return [box.left + 40, box.top + box.height / 2];`,
  );
  app.pointTo(x, y);
  await (await app.driver.findElement({ css: ".cm-content" })).click();
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).perform();
  await waitFor("the caret at the end", () =>
    app.driver.executeScript(
      `const selection = getSelection();
       const last = [...document.querySelectorAll(".cm-content .cm-line")].at(-1);
       return selection.rangeCount > 0 && selection.isCollapsed && last !== undefined &&
         (selection.anchorNode === last || last.contains(selection.anchorNode));`,
    ),
  );
}

/** Clicks the button whose text is `label`. */
export async function click(app, label) {
  const buttons = await app.driver.findElements({ css: "button" });
  for (const button of buttons) {
    if ((await button.getText()).trim() === label) return button.click();
  }
  throw new Error(`no button ${label}`);
}

export const hasElement = (app, css) => () =>
  app.driver.executeScript("return document.querySelector(arguments[0]) !== null", css);

/** The tree row showing `name`. */
export const treeRow = (app, name) =>
  waitFor(`the row ${name}`, () =>
    app.driver.executeScript(
      "return [...document.querySelectorAll('.native-tree [role=treeitem]')].find((row) => row.querySelector('.tree-open').textContent === arguments[0]) ?? null",
      name,
    ),
  );

/** The explorer's footer button labelled `label`. */
export const explorerButton = (app, label) => find(app, `.vault-explorer-actions button[aria-label="${label}"]`);

/**
 * The prompt's field once the dialog has given it the focus and selected its
 * text, which it does a frame after it shows: keys sent before that would be
 * selected and typed over.
 */
export async function promptField(app) {
  const field = await find(app, "#input-dialog-value");
  await waitFor("the prompt's field focused", () =>
    app.driver.executeScript("return document.activeElement === arguments[0]", field),
  );
  return field;
}

/** Answers the text prompt: the field's text becomes `text`, then the confirm button is pressed once it is enabled. */
export async function answerPrompt(app, text, confirmLabel) {
  const field = await promptField(app);
  await field.sendKeys(Key.CONTROL, "a");
  await field.sendKeys(text);
  await waitFor(`the prompt to hold ${text}`, async () => (await field.getAttribute("value")) === text);
  const confirm = await waitFor(`the ${confirmLabel} button`, async () => {
    for (const button of await app.driver.findElements({ css: ".input-dialog button" })) {
      if ((await button.getText()).trim() === confirmLabel && (await button.isEnabled())) return button;
    }
    return null;
  });
  await confirm.click();
  await waitFor("the prompt to close", async () => !(await hasElement(app, ".input-dialog")()));
}
