import { describe, expect, it } from "vitest";
import type { NoteDocument } from "../model/note";
import { localNote, localNotePath, newNoteContent, newNoteName } from "./newNote";

// 1 May 2026, 09:30:05.123 local time.
const may1 = new Date(2026, 4, 1, 9, 30, 5, 123).getTime();
const lastFour = String(may1 % 10_000).padStart(4, "0");

const doc = (path: string, title: string): NoteDocument => ({ path, title, kind: "note", updatedAt: 0, tags: [], content: "" });

describe("newNoteName", () => {
  it.each([
    ["未命名笔记", "未命名笔记"],
    ["YYYY-MM-DD HH:mm", "2026-05-01 09:30"],
    ["Note ss", "Note 05"],
  ])("%j gives %j", (pattern, name) => {
    expect(newNoteName(may1, pattern)).toBe(name);
  });
});

describe("newNoteContent", () => {
  it.each<[boolean, string]>([
    [false, "# 2026-05-01 09:30\n\n"],
    [true, "---\n\ntags: []\n---\n\n# 2026-05-01 09:30\n\n"],
  ])("with front matter %s", (frontmatter, text) => {
    expect(newNoteContent("2026-05-01 09:30", frontmatter)).toBe(text);
  });
});

describe("localNotePath", () => {
  it.each<[string, string, string, NoteDocument[], string]>([
    ["a free title in the note folder", "未命名笔记", "Larkpen Notes", [], "Larkpen Notes/未命名笔记.md"],
    ["a free title at the root when the folder setting is empty", "未命名笔记", "", [], "未命名笔记.md"],
    [
      "a title that exists gets the time's last four digits",
      "Ideas",
      "Notes",
      [doc("Elsewhere/x.md", "Ideas")],
      `Notes/Ideas ${lastFour}.md`,
    ],
    [
      "a free title whose path is taken also gets them",
      "Ideas",
      "Notes",
      [doc("Notes/Ideas.md", "Other title")],
      `Notes/Ideas ${lastFour}.md`,
    ],
    [
      "digits that are taken as well count on",
      "Ideas",
      "Notes",
      [doc("Notes/Ideas.md", "Ideas"), doc(`Notes/Ideas ${lastFour}.md`, "Ideas")],
      `Notes/Ideas ${String((may1 + 1) % 10_000).padStart(4, "0")}.md`,
    ],
  ])("%s", (_name, name, folder, notes, path) => {
    expect(localNotePath(name, folder, notes, may1)).toBe(path);
  });

  it("keeps four digits for a time whose last digits start with zeros", () => {
    expect(localNotePath("A", "", [doc("A.md", "A")], 1_700_000_000_042)).toBe("A 0042.md");
  });
});

describe("localNote", () => {
  const settings = { untitledFormat: "YYYY-MM-DD HH:mm", noteDirectory: "Larkpen Notes", frontmatter: true };

  it("starts with its heading, an empty front matter when set, and no tags", () => {
    expect(localNote("note", settings, [], may1)).toEqual({
      path: "Larkpen Notes/2026-05-01 09:30.md",
      title: "2026-05-01 09:30",
      kind: "note",
      updatedAt: may1,
      tags: [],
      content: "# 2026-05-01 09:30\n\n",
      frontmatter: "",
    });
  });

  it("has no front matter when the setting is off", () => {
    expect(localNote("note", { ...settings, frontmatter: false }, [], may1)).not.toHaveProperty("frontmatter");
  });
});
