import { describe, expect, it } from "vitest";
import type { NoteDocument } from "../model/note";
import { filterNotes } from "./noteFilter";

const doc = (path: string, title: string, content: string, tags: string[] = []): NoteDocument => ({
  path,
  title,
  content,
  tags,
  kind: "note",
  updatedAt: 0,
});

const notes = [
  doc("a.md", "Meeting notes", ""),
  doc("b.md", "Plans", "next MEET up on friday"),
  doc("c.md", "Ideas", "nothing here", ["meetup", "work"]),
  doc("d.md", "Diary", "a quiet day", ["personal life"]),
  doc("e.md", "Empty", ""),
];

describe("filterNotes", () => {
  it.each<[string, string, string[]]>([
    ["matches title, body and tags ignoring case", "meet", ["a.md", "b.md", "c.md"]],
    ["matches upper-case text", "MEET", ["a.md", "b.md", "c.md"]],
    ["takes blanks as typed", " up", ["b.md"]],
    ["finds a blank between joined tags", "meetup work", ["c.md"]],
    ["finds a blank inside a tag", "personal life", ["d.md"]],
    ["finds nothing for text no note holds", "zebra", []],
    ["matches blanks only where the text has them", "   ", []],
  ])("%s", (_name, text, paths) => {
    expect(filterNotes(notes, text).map((note) => note.path)).toEqual(paths);
  });

  it("keeps the list itself for an empty text", () => {
    expect(filterNotes(notes, "")).toBe(notes);
  });

  it("sees the new text of a note that was replaced", () => {
    expect(filterNotes(notes, "zebra")).toEqual([]);
    const edited = [{ ...notes[4]!, content: "a zebra" }, ...notes.slice(0, 4)];
    expect(filterNotes(edited, "zebra").map((note) => note.path)).toEqual(["e.md"]);
  });
});
