// The road of one edit against the real vault commands: the session drives the
// headless command console, which runs the same command table as the window,
// through the page's own command facades and bridge.

import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { afterEach, describe, expect, it } from "vitest";
import { vaultApi } from "../api/vault";
import { createErrorField } from "../workspace/errorField";
import { sameListing } from "./outsideChangePoll";
import { VaultSession } from "./session";

const consolePath = resolve(
  process.env.LARKPEN_INVOKE ?? join(dirname(fileURLToPath(import.meta.url)), "../../../build/tools/larkpen-invoke/larkpen-invoke"),
);
const built = existsSync(consolePath);
// On a CI machine a missing console is a broken build: the suite must fail there, never skip itself.
const onCi = (process.env.CI ?? "") !== "" && !["0", "false"].includes(process.env.CI!.toLowerCase());

/**
 * The console prints each answer when its command ends, so the answers of
 * commands run side by side (the listings) may come in another order than
 * the calls. One call goes at a time: each line is then its call's answer.
 */
class Backend {
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly waiting: Array<{ resolve: (value: unknown) => void; reject: (reason: unknown) => void }> = [];
  private queue: Promise<unknown> = Promise.resolve();

  constructor(dataHome: string) {
    this.child = spawn(consolePath, [], { env: { ...process.env, XDG_DATA_HOME: dataHome } });
    createInterface({ input: this.child.stdout }).on("line", (line) => {
      const answer = JSON.parse(line) as { ok?: unknown; error?: string; channel?: number };
      if (answer.channel !== undefined) return;
      const next = this.waiting.shift();
      if (!next) return;
      if ("error" in answer) next.reject(answer.error);
      else next.resolve(answer.ok);
    });
  }

  call<T>(command: string, args: object = {}): Promise<T> {
    const answer = this.queue.then(
      () =>
        new Promise<T>((resolve, reject) => {
          this.waiting.push({ resolve: resolve as (value: unknown) => void, reject });
          this.child.stdin.write(`${JSON.stringify([command, args])}\n`);
        }),
    );
    this.queue = answer.catch(() => {});
    return answer;
  }

  /** Ends the back end at once, as a crash would. */
  kill(): void {
    this.child.kill("SIGKILL");
  }
}

/**
 * Puts the back end behind the page's bridge, so the session calls it
 * through the page's own facades; the folder picker answers the vault.
 */
function bridgeTo(backend: Backend, vaultPath: string): void {
  window.__larkpen = {
    invoke: (command: string, args: object) =>
      command === "plugin:dialog|open" ? Promise.resolve(vaultPath) : backend.call(command, args),
    registerChannel: () => 1,
    unregisterChannel: () => {},
  };
}

const cleanups: Array<() => void> = [];
afterEach(() => {
  while (cleanups.length > 0) cleanups.pop()!();
  delete window.__larkpen;
});

function workspace(files: Record<string, string>) {
  const root = mkdtempSync(join(tmpdir(), "larkpen-session-"));
  const vaultPath = join(root, "vault");
  const dataHome = join(root, "data");
  mkdirSync(vaultPath, { recursive: true });
  for (const [path, text] of Object.entries(files)) {
    const full = join(vaultPath, path);
    mkdirSync(dirname(full), { recursive: true });
    writeFileSync(full, text);
  }
  const backends: Backend[] = [];
  cleanups.push(() => {
    for (const backend of backends) backend.kill();
    rmSync(root, { recursive: true, force: true });
  });

  /** A fresh page and back end on the same vault and application data, as after a restart. */
  const start = async () => {
    const backend = new Backend(dataHome);
    backends.push(backend);
    bridgeTo(backend, vaultPath);
    const errors = createErrorField();
    const session = new VaultSession(
      {
        api: vaultApi,
        settings: () => ({ autosaveDelay: 10, dailyDirectory: "Daily", noteDirectory: "Notes" }),
        confirm: async () => true,
        prompt: async () => null,
        errors,
        storage: null,
      },
      [],
    );
    await session.chooseVault();
    return { backend, session, errors };
  };
  const disk = (path: string) => readFileSync(join(vaultPath, path), "utf8");
  /** Another program writes the note; its time is set well apart from the page's own save. */
  const changeOutside = (path: string, text: string) => {
    writeFileSync(join(vaultPath, path), text);
    const later = new Date(Date.now() + 60_000);
    utimesSync(join(vaultPath, path), later, later);
  };
  return { start, disk, changeOutside };
}

it.runIf(onCi)("the command console is built for the suite below", () => {
  expect(built, `no command console at ${consolePath}`).toBe(true);
});

describe.skipIf(!built)("the session against the real vault commands", () => {
  it("writes an edit to the file and leaves no recovery copy", async () => {
    const { start, disk } = workspace({ "Notes/A.md": "# A\n\nold\n" });
    const { session, backend, errors } = await start();
    expect(errors.getState()).toBe("");
    expect(session.getState().activePath).toBe("Notes/A.md");
    session.editContent("new words");
    await session.flushAll();
    expect(disk("Notes/A.md")).toBe("# A\n\nnew words\n");
    expect(session.getState().saveState).toBe("saved");
    expect(await backend.call("list_recovery_backups")).toEqual([]);
  });

  it.each(["reloadFromDisk", "keepLocalCopy", "overwriteDisk"] as const)(
    "meets an outside change as a conflict and resolves it by %s",
    async (resolution) => {
      const { start, disk, changeOutside } = workspace({ "Notes/Ideas.md": "# Ideas\n\nfirst\n" });
      const { session, errors } = await start();
      changeOutside("Notes/Ideas.md", "# Ideas\n\nfrom outside\n");
      session.editContent("from the page");
      await session.flushAll();
      expect(disk("Notes/Ideas.md")).toBe("# Ideas\n\nfrom outside\n");
      expect(session.getState().activeConflict?.diskContent).toBe("# Ideas\n\nfrom outside\n");

      await session[resolution]();
      await session.flushAll();
      const state = session.getState();
      expect(state.activeConflict).toBeNull();
      expect(errors.getState()).toBe("");
      if (resolution === "reloadFromDisk") {
        expect(session.currentNote()!.content).toBe("from outside");
        session.editContent("after reload");
        await session.flushAll();
        expect(disk("Notes/Ideas.md")).toBe("# Ideas\n\nafter reload\n");
      } else if (resolution === "keepLocalCopy") {
        expect(disk("Notes/Ideas.md")).toBe("# Ideas\n\nfrom outside\n");
        expect(state.activePath).toBe("Notes/Ideas - 本地副本.md");
        expect(disk("Notes/Ideas - 本地副本.md")).toBe("# Ideas\n\nfrom the page\n");
      } else {
        expect(disk("Notes/Ideas.md")).toBe("# Ideas\n\nfrom the page\n");
      }
    },
  );

  it("offers the unsaved text after the page and back end die during a conflict", async () => {
    const { start, changeOutside } = workspace({ "Notes/A.md": "# A\n\nold\n", "Notes/B.md": "# B\n" });
    const first = await start();
    await first.session.openNote("Notes/A.md");
    changeOutside("Notes/A.md", "# A\n\nelsewhere\n");
    first.session.editContent("the unsaved text");
    await first.session.flushAll();
    first.backend.kill();

    const second = await start();
    expect(second.session.getState().offeredRecoveries).toMatchObject([
      { path: "Notes/A.md", content: "# A\n\nthe unsaved text\n" },
    ]);
  });

  it("never flags the page's own saves as outside changes", async () => {
    const { start } = workspace({ "Notes/A.md": "# A\n" });
    const { session, backend } = await start();
    session.editContent("one");
    await session.flushAll();
    session.editContent("two");
    await session.flushAll();
    const listing = await backend.call<Parameters<typeof sameListing>[0]>("list_entries");
    expect(sameListing(listing, session.getState().entries)).toBe(true);
  });
});
