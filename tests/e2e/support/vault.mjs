// A signed-in user with a remembered vault, made through the headless console
// before the window starts, as if the user had signed in and chosen the folder
// in an earlier run.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { build, freshFolder } from "./app.mjs";

const consoleProgram = join(build, "tools", "larkpen-invoke", "larkpen-invoke");

/** Runs calls in turn through one headless console on the given application data; answers the last one's value. */
export function consoleCalls(dataHome, apiBase, calls) {
  const out = execFileSync(consoleProgram, [], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, LARKPEN_CLOUD_API_BASE: apiBase },
    encoding: "utf8",
    input: calls.map((call) => `${JSON.stringify(call)}\n`).join(""),
  });
  const answer = JSON.parse(out.trim().split("\n").at(-1));
  if ("error" in answer) throw new Error(`${calls.at(-1)[0]}: ${answer.error}`);
  return answer.ok;
}

export const consoleCall = (dataHome, apiBase, command, args = {}) => consoleCalls(dataHome, apiBase, [[command, args]]);

let accounts = 0;

/**
 * Fresh application data and vault folders (the caller removes both) with the
 * given notes, the vault remembered and a new account signed in at the stand-in.
 */
export async function signedInVault(apiBase, files) {
  const dataHome = freshFolder("data");
  const vault = freshFolder("vault");
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(vault, path, ".."), { recursive: true });
    writeFileSync(join(vault, path), text);
  }
  consoleCall(dataHome, apiBase, "choose_vault", { path: vault });
  const email = `writer${process.pid}-${++accounts}@example.com`;
  consoleCall(dataHome, apiBase, "send_skyfolio_verification_code", { email, language: "zh-CN" });
  const origin = new URL(apiBase).origin;
  const code = await (await fetch(`${origin}/__control/codes?email=${encodeURIComponent(email)}`)).json();
  consoleCall(dataHome, apiBase, "register_skyfolio", {
    input: { displayName: "Writer", email, verificationCode: code.code, password: "a long enough password" },
  });
  return { dataHome, vault, disk: (path) => readFileSync(join(vault, path), "utf8") };
}
