// Starts the stand-in cloud program, which prints its address once ready and
// every mailed verification code.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { build, waitFor } from "./app.mjs";

const standinProgram = join(build, "tools", "cloud-standin", "cloud-standin");

export function startStandin(args = []) {
  const child = spawn(standinProgram, args, { stdio: ["ignore", "pipe", "inherit"] });
  let output = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    output += chunk;
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    async base() {
      return waitFor("the stand-in cloud", () => /listening on (\S+)/.exec(output)?.[1]);
    },
    code(email) {
      return waitFor(`the code for ${email}`, () => {
        const codes = [...output.matchAll(/verification code for (\S+): (\d{6})/g)].filter((m) => m[1] === email);
        return codes.at(-1)?.[2];
      });
    },
    // Resolves once the program has ended.
    stop() {
      child.kill("SIGTERM");
      return exited;
    },
  };
}
