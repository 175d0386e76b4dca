import { describe, expect, it } from "vitest";
import { NAME_EMPTY, NAME_REFUSED, checkEntryName, notePathAfter, renamedEntryName } from "./entryNames";

describe("checkEntryName", () => {
  it.each([
    ["", NAME_EMPTY],
    [".", NAME_REFUSED],
    ["..", NAME_REFUSED],
    [".hidden", NAME_REFUSED],
    ["a/b", NAME_REFUSED],
    ["a\\b", NAME_REFUSED],
    ['say "hi"', NAME_REFUSED],
    ["a:b", NAME_REFUSED],
    ["what?", NAME_REFUSED],
    ["star*", NAME_REFUSED],
    ["<tag>", NAME_REFUSED],
    ["a|b", NAME_REFUSED],
    ["tab\there", NAME_REFUSED],
    ["nul\u0000", NAME_REFUSED],
    ["unit\u001f", NAME_REFUSED],
  ])("refuses %j", (name, error) => {
    expect(checkEntryName(name)).toBe(error);
  });

  it.each(["Plan", "Plan.md", "a.b", "v1.", "笔记 2026", "a b", "del\u007f", "#tag"])("accepts %j", (name) => {
    expect(checkEntryName(name)).toBeUndefined();
  });
});

describe("renamedEntryName", () => {
  it.each<[string, boolean, string]>([
    ["Roadmap", false, "Roadmap.md"],
    ["Roadmap.md", false, "Roadmap.md"],
    ["Roadmap.MD", false, "Roadmap.MD"],
    ["Roadmap.txt", false, "Roadmap.txt.md"],
    ["Jobs", true, "Jobs"],
    ["Jobs.md", true, "Jobs.md"],
  ])("%j (folder: %s) is sent as %j", (answer, isFolder, name) => {
    expect(renamedEntryName(answer, isFolder)).toBe(name);
  });
});

describe("notePathAfter", () => {
  it.each<[string, string, string, string, string]>([
    ["the open note renamed", "Work/Plan.md", "Work/Roadmap.md", "Work/Plan.md", "Work/Roadmap.md"],
    ["the open note moved", "Work/Plan.md", "Plan.md", "Work/Plan.md", "Plan.md"],
    ["a folder holding the open note renamed", "Work", "Jobs", "Work/Plan.md", "Jobs/Plan.md"],
    ["a folder holding the open note deep down moved", "A/Work", "B/Work", "A/Work/x/y/Plan.md", "B/Work/x/y/Plan.md"],
    ["another note renamed", "Other.md", "Else.md", "Work/Plan.md", "Work/Plan.md"],
    ["another folder moved", "Home", "Old/Home", "Work/Plan.md", "Work/Plan.md"],
    ["a folder whose name starts the open note's folder name", "Work", "Jobs", "Workshop/Plan.md", "Workshop/Plan.md"],
    ["a note whose name starts the open note's name", "Plan", "Idea", "Plan.md", "Plan.md"],
  ])("%s", (_name, from, to, current, kept) => {
    expect(notePathAfter({ from, to }, current)).toBe(kept);
  });
});
