// A writer who is still typing: real key presses through XTEST at a writer's
// pace, the keyboard never waiting for the window, so keys queue while a
// long chapter keeps the page busy. A close sent right after the last key
// keeps every key, on a busy machine too; a crash (kill -9) loses at most the
// last two seconds of what the page has taken, though a steady typist never
// pauses for the autosave.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { sleep, waitFor } from "../support/app.mjs";
import { whileBusy } from "../support/busy.mjs";
import { caretAtEnd, hasElement, vaultWindows } from "../support/vault.mjs";

const windows = vaultWindows();
const { prepare, invokeInVault } = windows;

/** About `bytes` of a writer's chapter: sections of prose paragraphs, lists and tasks. */
function chapter(bytes) {
  const parts = ["# Chapter"];
  for (let section = 1; parts.join("\n\n").length < bytes; section++) {
    parts.push(`## Section ${section}`);
    for (let paragraph = 1; paragraph <= 6; paragraph++) {
      parts.push(
        `The morning light fell across the harbour in section ${section} while the old ferry waited at the pier, ` +
          `and *nobody* on the quay seemed to notice how the gulls circled lower each hour (paragraph ${paragraph}).`,
      );
    }
    parts.push(`- [ ] read section ${section} again\n- a list item with \`code\` in it`);
  }
  parts.push("The last paragraph of the chapter.");
  return `${parts.join("\n\n")}\n`;
}

/** How much of `typed` the text ends with (a final line break aside). */
function typedAtEnd(text, typed) {
  if (!text) return "";
  const end = text.replace(/\n$/, "");
  for (let n = typed.length; n > 0; n--) if (end.endsWith(typed.slice(0, n))) return typed.slice(0, n);
  return "";
}

/** The note's text after what was typed at its end, on disk or in its recovery copy, whichever holds more. */
function keptTyping(disk, copy, before, typed) {
  const kept = [typedAtEnd(disk, typed), typedAtEnd(copy, typed)].sort((a, b) => b.length - a.length)[0];
  assert.ok(disk.length >= before.length - 1, "the note on disk lost text");
  return kept;
}

/**
 * Asks the page every quarter second for `ms` how much of `typed` the
 * note's last line, where the caret types, ends with; each answer with the time it came back, by which
 * the page had taken that much.
 */
async function watchTaken(app, typed, ms) {
  const taken = [];
  for (const end = Date.now() + ms; Date.now() < end; await sleep(250)) {
    const line = await app.driver.executeScript("return [...document.querySelectorAll('.cm-content .cm-line')].at(-1)?.textContent ?? ''");
    taken.push({ at: Date.now(), count: typedAtEnd(line, typed).length });
  }
  return taken;
}

describe("typing a writer is still doing", () => {
  // The second time the page is also held up for the keys' whole way, as a
  // long layout or a collection pause holds it, so that every key but the
  // first still waits in the window when the close comes.
  for (const [name, stall] of [
    ["", 0],
    [", the page held up meanwhile,", 3500],
  ]) {
    test(`a close sent right after the last key into a 1 MB chapter${name} on a busy machine keeps every key`, async () => {
      const text = chapter(1024 * 1024);
      const { dataHome, disk } = await prepare({ "Chapter.md": text });
      const app = await windows.open(dataHome, "Chapter.md");
      const typed = "The door closed behind her.";
      try {
        await caretAtEnd(app);
        await whileBusy(async () => {
          if (stall > 0) {
            await app.driver.executeScript(`setTimeout(() => { const end = Date.now() + ${stall}; while (Date.now() < end); }, 50)`);
          }
          await app.typeKeys(100, typed);
          app.xwin("close");
          await waitFor("the program to exit", () => app.exitCode() !== null, { timeout: 60000 });
        });
        assert.equal(app.exitCode(), 0);
        const saved = disk("Chapter.md");
        assert.ok(saved.trimEnd().endsWith(typed), `the chapter ends with ${JSON.stringify(saved.slice(-60))}`);
        assert.equal(saved.split(typed).length, 2);
        assert.deepEqual(invokeInVault(dataHome, "list_recovery_backups"), []);
      } finally {
        await app.stop();
      }
    });
  }

  for (const [name, files, path, seconds] of [
    ["a small note", { "A.md": "# A\n\nfirst line\n" }, "A.md", 8],
    ["a 1 MB chapter", { "Chapter.md": chapter(1024 * 1024) }, "Chapter.md", 6],
  ]) {
    test(`a kill -9 after ${seconds} s of steady typing in ${name} loses at most the last two seconds`, async () => {
      const { dataHome, disk } = await prepare(files);
      const before = disk(path);
      const typed = "and then the rain came in over the hills where the old road ends at the sea and we walked on".slice(0, Math.ceil((seconds * 1000) / 150) + 8);
      const app = await windows.open(dataHome, path);
      try {
        await caretAtEnd(app);
        const typing = app.startTyping(150, typed);
        await waitFor("the first key", () => typing.sent.length > 0);
        const taken = await watchTaken(app, typed, seconds * 1000);
        const killedAt = Date.now();
        process.kill(app.pid, "SIGKILL");
        await typing.ended;
        // Every key the page had taken two seconds (and the copy's own way to
        // disk) before the kill is kept. Keys still waiting in the window
        // behind a page slower than the keyboard are not the copies' to keep.
        const due = taken.filter(({ at }) => at < killedAt - 2500).at(-1)?.count ?? 0;
        const copies = invokeInVault(dataHome, "list_recovery_backups");
        const kept = keptTyping(disk(path), copies.find((copy) => copy.path === path)?.content, before, typed);
        assert.ok(kept.length >= due, `kept ${kept.length} of the ${due} keys the page had 2.5 s before the kill: ${JSON.stringify(kept)}`);
        assert.ok(due >= 5, `the page had taken only ${due} keys 2.5 s before the kill`);
      } finally {
        await app.stop();
      }
      // The next start offers the copy back.
      const again = await windows.open(dataHome, path);
      try {
        if (invokeInVault(dataHome, "list_recovery_backups").length > 0) {
          await waitFor("the recovery offer", hasElement(again, ".recovery-banner"));
          const offer = await again.driver.executeScript("return document.querySelector('.recovery-banner').textContent");
          assert.match(offer, new RegExp(path.replace(".", "\\.")));
        }
      } finally {
        await again.stop();
      }
    });
  }
});
