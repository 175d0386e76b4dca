// Insertions that arrive after the user moved on (a stored attachment's
// reference, a transcript): they go into the note they were meant for, through
// its autosave, or are refused with a reason, never written over an unseen text.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setup } from "../test/sessionFixture";
import { INSERT_IN_CONFLICT, INSERT_NOTE_GONE, INSERT_UNREAD } from "./texts";

type Page = ReturnType<typeof setup>;

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

/** A and B both read, B current. */
async function bothRead(): Promise<Page> {
  const page = setup({ "A.md": "# A\n\nalphabet\n", "B.md": "# B\n\nbeta\n" });
  await page.open("A.md");
  await page.session.openNote("B.md");
  return page;
}

describe("into a note that is not current", () => {
  test("goes in at the offset with spacing and reaches disk through the autosave", async () => {
    const page = await bothRead();
    expect(page.session.insertText("A.md", 5, "new")).toBeNull();
    await page.pause();
    expect(page.vault.text("A.md")).toBe("# A\n\nalpha new bet\n");
    expect(page.vault.text("B.md")).toBe("# B\n\nbeta\n");
    expect(page.state().activePath).toBe("B.md");
  });

  test.each([
    [
      "listed again by a reload, its text not read",
      INSERT_UNREAD,
      async (page: Page) => {
        await page.session.reloadVault("B.md");
      },
    ],
    [
      "renamed",
      INSERT_NOTE_GONE,
      async (page: Page) => {
        await page.session.openNote("A.md");
        await page.session.commitTitle("Better");
      },
    ],
    [
      "deleted",
      INSERT_NOTE_GONE,
      async (page: Page) => {
        await page.session.changeEntries(async () => null, () => [{ from: "A.md", to: null }]);
      },
    ],
  ])("%s: refused, and nothing is written", async (_, reason, change) => {
    const page = await bothRead();
    await change(page);
    expect(page.session.insertionRefusal("A.md")).toBe(reason);
    expect(page.session.insertText("A.md", null, "lost?")).toBe(reason);
    await page.pause();
    expect(page.vault.callsOf("writeChecked").filter((call) => String(call.args[1]).includes("lost?"))).toEqual([]);
  });
});

test("a note in conflict takes no insertion; the disk text stays until the user resolves", async () => {
  const page = setup();
  await page.open("A.md");
  page.vault.put("A.md", "# A\n\noutside\n");
  page.typeAtEnd(" mine");
  await page.pause();
  expect(page.state().activeConflict).not.toBeNull();
  expect(page.session.insertionRefusal("A.md")).toBe(INSERT_IN_CONFLICT);
  expect(page.session.insertText("A.md", null, "voice")).toBe(INSERT_IN_CONFLICT);
  await page.pause();
  expect(page.vault.text("A.md")).toBe("# A\n\noutside\n");
  expect(page.state().activeConflict!.local.content).toBe("alpha mine");
});

test("the current note, read: taken", async () => {
  const page = setup();
  await page.open("A.md");
  expect(page.session.insertionRefusal("A.md")).toBeNull();
});
