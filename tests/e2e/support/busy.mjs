// A busy machine for a test: one process per core that spins until stopped,
// so the window works the way it does while a build or a video runs beside it.
import { spawn } from "node:child_process";
import { availableParallelism } from "node:os";

export function busyMachine() {
  const spinners = Array.from({ length: availableParallelism() }, () =>
    spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" }),
  );
  return {
    stop() {
      for (const spinner of spinners) spinner.kill("SIGKILL");
    },
  };
}

/** Runs body on a busy machine; the load stops when body ends, whatever the outcome. */
export async function whileBusy(body) {
  const load = busyMachine();
  try {
    return await body();
  } finally {
    load.stop();
  }
}
