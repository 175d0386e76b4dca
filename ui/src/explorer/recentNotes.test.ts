import { describe, expect, it } from "vitest";
import type { NoteDocument } from "../model/note";
import { recentNotes } from "./recentNotes";

const note = (path: string, updatedAt: number): NoteDocument => ({
  path,
  title: path.replace(/\.md$/, ""),
  kind: "note",
  updatedAt,
  tags: [],
  content: "",
});

const notes = ["a", "b", "c", "d", "e", "f", "g"].map((name, index) => note(`${name}.md`, index));
const vault = { name: "notes", path: "/home/u/notes" };

describe("recentNotes", () => {
  it.each<[string, Parameters<typeof recentNotes>[0], string[]]>([
    ["a vault's recent paths, newest first", { vault, notes, recentPaths: ["c.md", "a.md"] }, ["c.md", "a.md"]],
    ["paths the list no longer holds are dropped", { vault, notes, recentPaths: ["gone.md", "b.md"] }, ["b.md"]],
    [
      "at most five",
      { vault, notes, recentPaths: ["g.md", "f.md", "e.md", "d.md", "c.md", "b.md"] },
      ["g.md", "f.md", "e.md", "d.md", "c.md"],
    ],
    ["a vault with no recent paths has none", { vault, notes, recentPaths: [] }, []],
    ["without a vault, the five notes changed last", { vault: null, notes, recentPaths: ["a.md"] }, ["g.md", "f.md", "e.md", "d.md", "c.md"]],
  ])("%s", (_name, state, paths) => {
    expect(recentNotes(state).map((item) => item.path)).toEqual(paths);
  });
});
