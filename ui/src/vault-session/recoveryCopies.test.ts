import { describe, expect, it, vi } from "vitest";
import { RECOVERY_BASE_KEY, RecoveryCopies } from "./recoveryCopies";

function copies() {
  const calls: string[] = [];
  const api = {
    saveBackup: vi.fn(async (path: string, _text: string) => {
      calls.push(`save ${path}`);
      return null;
    }),
    clearBackup: vi.fn(async (path: string) => {
      calls.push(`clear ${path}`);
      return null;
    }),
  };
  const book = new RecoveryCopies(
    () => api,
    () => localStorage,
    () => "/vault",
  );
  return { api, book, calls };
}

const listedCopy = (path: string, content: string) => ({ vaultPath: "/vault", path, content, updatedAt: 1, tooLarge: false });

describe("recovery copies", () => {
  it("never lets an older version replace a newer one's copy, nor clear it", async () => {
    const { api, book } = copies();
    await book.store("A.md", "v2", 2, 10);
    await book.store("A.md", "v1", 1, 10);
    await book.clear("A.md", 1);
    expect(api.saveBackup.mock.calls).toEqual([["A.md", "v2"]]);
    expect(api.clearBackup).not.toHaveBeenCalled();
    await book.clear("A.md", 2);
    expect(api.clearBackup).toHaveBeenCalledWith("A.md");
  });

  it("keeps the disk time each copy builds on for the open vault, and forgets it with the copy", async () => {
    const { book } = copies();
    await book.store("A.md", "text", 1, 42);
    await book.store("B.md", "text", 1, null);
    expect(book.base("A.md")).toBe(42);
    expect(book.base("B.md")).toBeUndefined();
    expect(JSON.parse(localStorage.getItem(`${RECOVERY_BASE_KEY}/vault`)!)).toEqual({ "A.md": 42 });
    await book.clear("A.md");
    expect(book.base("A.md")).toBeUndefined();
    expect(localStorage.getItem(`${RECOVERY_BASE_KEY}/vault`)).toBeNull();
  });

  it.each(["{not json", "[1]", '{"A.md":"soon"}'])("reads stored bases %j as unknown", (stored) => {
    localStorage.setItem(`${RECOVERY_BASE_KEY}/vault`, stored);
    expect(copies().book.base("A.md")).toBeUndefined();
  });

  it("keeps a listed copy it did not store until its text is on disk or the user discards it", async () => {
    const { api, book } = copies();
    book.listed([listedCopy("A.md", "unseen")]);
    await book.store("A.md", "typed", 1, 10);
    await book.clear("A.md", 1, "typed");
    expect(api.saveBackup).not.toHaveBeenCalled();
    expect(api.clearBackup).not.toHaveBeenCalled();
    expect(book.holds("A.md", 1)).toBe(false);
    await book.clear("A.md", 1, "unseen");
    expect(api.clearBackup).toHaveBeenCalledTimes(1);
    book.listed([listedCopy("A.md", "listed again after the page cleared it")]);
    expect(book.unshown("A.md")).toBeUndefined();
  });

  it("follows a copy the back end moved with its note, its disk time with it, storing and clearing nothing", async () => {
    const { book, calls } = copies();
    await book.store("Work/A.md", "text", 1, 42);
    book.listed([listedCopy("Work/B.md", "unseen")]);
    calls.length = 0;
    book.move("Work", "Archive/Work");
    expect(calls).toEqual([]);
    expect(book.holds("Archive/Work/A.md", 1)).toBe(true);
    expect(book.holds("Work/A.md", 1)).toBe(false);
    expect(book.base("Archive/Work/A.md")).toBe(42);
    expect(book.base("Work/A.md")).toBeUndefined();
    expect(book.unshown("Archive/Work/B.md")).toMatchObject({ path: "Archive/Work/B.md", content: "unseen" });
    expect(book.unshown("Work/B.md")).toBeUndefined();
  });
});
