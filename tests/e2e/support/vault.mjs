// A signed-in user with a remembered vault, made through the headless command
// console before the window starts, and the product's window opened on it.
// The cloud calls go to LARKPEN_CLOUD_API_BASE, the stand-in's address.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { build, freshFolder, launch, product, waitFor } from "./app.mjs";

const consoleProgram = join(build, "tools", "larkpen-invoke", "larkpen-invoke");

/** Runs the calls in turn in one console on the given application data; answers the last one's value. */
export function consoleCalls(dataHome, calls) {
  const out = execFileSync(consoleProgram, [], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    encoding: "utf8",
    input: calls.map((call) => `${JSON.stringify(call)}\n`).join(""),
  });
  const [command] = calls.at(-1);
  const answer = JSON.parse(out.trim().split("\n").at(-1));
  if ("error" in answer) throw new Error(`${command}: ${answer.error}`);
  return answer.ok;
}

export const consoleCall = (dataHome, command, args = {}) => consoleCalls(dataHome, [[command, args]]);

let accounts = 0;

/**
 * A fresh data folder whose user is signed in to the stand-in and whose
 * remembered vault holds the given notes; `folders` lists what to remove.
 */
export async function signedInVault(files) {
  const dataHome = freshFolder("data");
  const vault = freshFolder("vault");
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(vault, path, ".."), { recursive: true });
    writeFileSync(join(vault, path), text);
  }
  consoleCall(dataHome, "choose_vault", { path: vault });
  const email = `writer${++accounts}@example.com`;
  consoleCall(dataHome, "send_skyfolio_verification_code", { email, language: "zh-CN" });
  const origin = new URL(process.env.LARKPEN_CLOUD_API_BASE).origin;
  const code = await (await fetch(`${origin}/__control/codes?email=${encodeURIComponent(email)}`)).json();
  consoleCall(dataHome, "register_skyfolio", {
    input: { displayName: "Writer", email, verificationCode: code.code, password: "a long enough password" },
  });
  return { dataHome, vault, email, folders: [dataHome, vault], disk: (path) => readFileSync(join(vault, path), "utf8") };
}

/** The status bar's note path once the workspace shows that note. */
export function waitForNote(app, notePath) {
  return waitFor(`the workspace with ${notePath}`, () =>
    app.driver
      .executeScript("return document.querySelector('.statusbar-path')?.textContent ?? ''")
      .then((text) => text.trim() === notePath),
  );
}

/** The product's window on the data folder, once it shows the vault's note. */
export async function openWorkspace(driverUrl, dataHome, notePath) {
  const app = await launch(driverUrl, { binary: product, dataHome });
  try {
    await waitForNote(app, notePath);
  } catch (error) {
    // One window at a time: the driver takes no second session while this one lives.
    await app.stop();
    throw error;
  }
  return app;
}
