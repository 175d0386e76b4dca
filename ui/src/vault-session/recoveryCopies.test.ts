import { describe, expect, it, vi } from "vitest";
import { RECOVERY_BASE_KEY, RecoveryCopies } from "./recoveryCopies";

function copies() {
  const api = { saveBackup: vi.fn(async () => null), clearBackup: vi.fn(async () => null) };
  const book = new RecoveryCopies(
    () => api,
    () => localStorage,
    () => "/vault",
  );
  return { api, book };
}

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
});
