// Sets up application data through the headless command console, as the
// window would leave it: a remembered vault and a signed-in account on the
// stand-in cloud that LARKPEN_CLOUD_API_BASE names.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { build, freshFolder } from "./app.mjs";

const consoleProgram = join(build, "tools", "larkpen-invoke", "larkpen-invoke");

/** Runs the calls, one per line, in one console on the given application data; answers the last one's value. */
function run(dataHome, calls) {
  const out = execFileSync(consoleProgram, [], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    encoding: "utf8",
    input: calls.map((call) => `${JSON.stringify(call)}\n`).join(""),
  });
  const answer = JSON.parse(out.trim().split("\n").at(-1));
  const [command] = calls.at(-1);
  if ("error" in answer) throw new Error(`${command}: ${answer.error}`);
  return answer.ok;
}

/** Runs one command through the console on the given application data. */
export const invoke = (dataHome, command, args = {}) => run(dataHome, [[command, args]]);

/** Runs one vault command in the remembered vault, which the console opens with `restore_vault` first. */
export const invokeInVault = (dataHome, command, args = {}) =>
  run(dataHome, [
    ["restore_vault", {}],
    [command, args],
  ]);

let accounts = 0;

/**
 * A registered, signed-in user with a remembered vault holding the given
 * notes; `folders` lists what to remove afterwards.
 */
export async function prepareUser(files, { displayName = "Writer" } = {}) {
  const apiBase = process.env.LARKPEN_CLOUD_API_BASE;
  const dataHome = freshFolder("data");
  const vault = freshFolder("vault");
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(vault, path, ".."), { recursive: true });
    writeFileSync(join(vault, path), text);
  }
  invoke(dataHome, "choose_vault", { path: vault });
  const email = `writer${++accounts}@example.com`;
  invoke(dataHome, "send_skyfolio_verification_code", { email, language: "zh-CN" });
  const origin = new URL(apiBase).origin;
  const code = await (await fetch(`${origin}/__control/codes?email=${encodeURIComponent(email)}`)).json();
  invoke(dataHome, "register_skyfolio", {
    input: { displayName, email, verificationCode: code.code, password: "a long enough password" },
  });
  return {
    dataHome,
    vault,
    email,
    folders: [dataHome, vault],
    disk: (path) => readFileSync(join(vault, path), "utf8"),
  };
}
