import { findWikiNote, openWikiLink } from "./wikiLinks";

const notes = [
  { path: "Projects/Plans.md", title: "Plans" },
  { path: "Archive/Plans.md", title: "Plans" },
  { path: "Notes/Roadmap.MD", title: "Q3 roadmap" },
  { path: "A/x.md", title: "Other" },
  { path: "B/y.md", title: "x" },
  { path: "Ideas/Straße.md", title: "Straße" },
  { path: "Readme.md.md", title: "Readme.md.md" },
];

describe("findWikiNote", () => {
  test.each([
    ["Plans", "Projects/Plans.md"],
    ["plans", "Projects/Plans.md"],
    ["plans.MD", "Projects/Plans.md"],
    ["Projects/Plans", "Projects/Plans.md"],
    ["Archive/Plans", "Archive/Plans.md"],
    ["archive/plans.md", "Archive/Plans.md"],
    ["Q3 roadmap", "Notes/Roadmap.MD"],
    ["roadmap", "Notes/Roadmap.MD"],
    ["Notes/Roadmap.md", "Notes/Roadmap.MD"],
    // Title, path and file name rank equally: the list order decides.
    ["x", "A/x.md"],
    ["STRAßE", "Ideas/Straße.md"],
    ["Readme.md.md", "Readme.md.md"],
    ["Readme.md", undefined],
    ["Plans#Goals", undefined],
    ["Plans.md.md", undefined],
    ["Projects", undefined],
    ["STRASSE", undefined],
  ])("%j opens %s", (target, path) => {
    expect(findWikiNote(notes, target)?.path).toBe(path);
  });
});

describe("openWikiLink", () => {
  test("opens the note found, or shows the target as written", () => {
    const openNote = vi.fn();
    const showError = vi.fn();
    openWikiLink("plans.MD", { notes, openNote, showError });
    openWikiLink("Plans#Goals", { notes, openNote, showError });
    expect(openNote.mock.calls).toEqual([["Projects/Plans.md"]]);
    expect(showError.mock.calls).toEqual([["未找到链接笔记：Plans#Goals"]]);
  });
});
