// Insertions that arrive after the user moved on (a stored attachment's
// reference, a transcript): they go into the note they were meant for, through
// its autosave, or are refused with a reason, never written over an unseen text.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setup } from "../test/sessionFixture";
import { mapThroughChange } from "./insertionPoints";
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

describe("a place followed until the text arrives", () => {
  test.each([
    ["text added before it", "alphabet", "NEW alphabet", 5, 9],
    ["text added after it", "alphabet", "alphabet and more", 5, 5],
    ["text deleted before it", "alphabet", "habet", 5, 2],
    ["the part around it replaced", "alphabet", "alXYZet", 5, 2],
    ["an insertion at the place itself, which stays before it", "alphabet", "alphaXXbet", 5, 5],
    ["nothing changed", "alphabet", "alphabet", 5, 5],
  ])("%s", (_what, before, after, position, expected) => {
    expect(mapThroughChange(before, after, position)).toBe(expected);
  });

  test("follows its note through a rename and the edits of every road; a delete ends it", async () => {
    const page = await bothRead();
    const point = page.session.trackInsertion("A.md", 5);
    await page.session.openNote("A.md");
    page.type("NEW alphabet");
    expect(point).toMatchObject({ path: "A.md", position: 9 });
    await page.session.changeEntries(() => page.vault.entryApi.rename("A.md", "C.md"), () => [{ from: "A.md", to: "C.md" }]);
    await page.session.reloadVault("C.md");
    await page.pause();
    expect(page.session.insertText("C.md", 0, "X")).toBeNull();
    expect(point).toMatchObject({ path: "C.md", position: 11 });
    await page.session.changeEntries(() => page.vault.entryApi.delete("C.md"), () => [{ from: "C.md", to: null }]);
    expect(point.path).toBeNull();
    point.release();
  });
});
