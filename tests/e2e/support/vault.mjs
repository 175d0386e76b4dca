// A signed-in user with a remembered vault, made through the headless command
// console before the window starts, and the window opened on it.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { build, freshFolder, launch, product, waitFor } from "./app.mjs";

const consoleProgram = join(build, "tools", "larkpen-invoke", "larkpen-invoke");

/** Runs console calls (one per line) on the given application data; answers the last call's value. */
function runConsole(dataHome, apiBase, calls) {
  const out = execFileSync(consoleProgram, [], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, LARKPEN_CLOUD_API_BASE: apiBase },
    encoding: "utf8",
    input: calls.map((call) => `${JSON.stringify(call)}\n`).join(""),
  });
  const answer = JSON.parse(out.trim().split("\n").at(-1));
  if ("error" in answer) throw new Error(`${calls.at(-1)[0]}: ${answer.error}`);
  return answer.ok;
}

/** Runs one command through the headless console on the given application data. */
export const consoleCall = (dataHome, apiBase, command, args = {}) => runConsole(dataHome, apiBase, [[command, args]]);

/** Runs one vault command in the remembered vault, which a console opens with `restore_vault` first. */
export const consoleCallInVault = (dataHome, apiBase, command, args = {}) =>
  runConsole(dataHome, apiBase, [
    ["restore_vault", {}],
    [command, args],
  ]);

let accounts = 0;

/**
 * A signed-in user whose remembered vault holds the given files (path → text
 * or bytes). The folders go into `folders`, for the caller to remove.
 */
export async function prepareVault(apiBase, files, folders) {
  const dataHome = freshFolder("data");
  const vault = freshFolder("vault");
  folders.push(dataHome, vault);
  for (const [path, data] of Object.entries(files)) {
    mkdirSync(join(vault, path, ".."), { recursive: true });
    writeFileSync(join(vault, path), data);
  }
  consoleCall(dataHome, apiBase, "choose_vault", { path: vault });
  const email = `writer${++accounts}@example.com`;
  consoleCall(dataHome, apiBase, "send_skyfolio_verification_code", { email, language: "zh-CN" });
  const code = await (await fetch(`${new URL(apiBase).origin}/__control/codes?email=${encodeURIComponent(email)}`)).json();
  consoleCall(dataHome, apiBase, "register_skyfolio", {
    input: { displayName: "Writer", email, verificationCode: code.code, password: "a long enough password" },
  });
  return { dataHome, vault, disk: (path) => readFileSync(join(vault, path), "utf8") };
}

/** The product's window on that user's data, once it shows the note at `notePath`. */
export async function openVaultWindow(driverUrl, dataHome, notePath) {
  const app = await launch(driverUrl, { binary: product, dataHome });
  try {
    await waitFor("the workspace with the vault's note", () =>
      app.driver
        .executeScript("return document.querySelector('.statusbar-path')?.textContent ?? ''")
        .then((text) => text.trim() === notePath),
    );
  } catch (error) {
    // One window at a time: the driver takes no second session while this one lives.
    await app.stop();
    throw error;
  }
  return app;
}
