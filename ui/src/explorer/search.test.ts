import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchHit } from "../api/types";
import type { NoteDocument } from "../model/note";
import { deferred } from "../test/mockBridge";
import { LOCAL_HIT_LIMIT, SEARCH_DELAY_MS, SearchController, TITLE_MATCH, searchLocalNotes, type SearchView } from "./search";

const doc = (path: string, title: string, content: string): NoteDocument => ({
  path,
  title,
  content,
  kind: "note",
  updatedAt: 0,
  tags: [],
});

describe("searchLocalNotes", () => {
  const notes = [
    doc("a.md", "Meeting", "first line\n  the MEETING room  \nmeeting again"),
    doc("b.md", "Plans", "intro\n\nmeet at noon"),
    doc("c.md", "Meet list", "no match in the body"),
    doc("d.md", "Other", "nothing"),
  ];

  it.each<[string, string, Partial<SearchHit>[]]>([
    [
      "gives the first matching body line, trimmed, with its number",
      "meeting",
      [
        { path: "a.md", title: "Meeting", excerpt: "the MEETING room", lineNumber: 2 },
      ],
    ],
    [
      "falls back to the title match on line 1 when no body line holds the text",
      "meet",
      [
        { path: "a.md", excerpt: "the MEETING room", lineNumber: 2 },
        { path: "b.md", excerpt: "meet at noon", lineNumber: 3 },
        { path: "c.md", title: "Meet list", excerpt: TITLE_MATCH, lineNumber: 1 },
      ],
    ],
    ["finds nothing for text no note holds", "zebra", []],
  ])("%s", (_name, query, hits) => {
    const found = searchLocalNotes(notes, query);
    expect(found).toHaveLength(hits.length);
    hits.forEach((hit, index) => expect(found[index]).toMatchObject(hit));
  });

  it("stops at the limit, in list order", () => {
    const many = Array.from({ length: LOCAL_HIT_LIMIT + 5 }, (_, i) => doc(`n${i}.md`, `n${i}`, "word"));
    const found = searchLocalNotes(many, "word");
    expect(found).toHaveLength(LOCAL_HIT_LIMIT);
    expect(found[0]!.path).toBe("n0.md");
    expect(found.at(-1)!.path).toBe(`n${LOCAL_HIT_LIMIT - 1}.md`);
  });
});

describe("SearchController", () => {
  let views: SearchView[];
  let errors: string[];
  let controller: SearchController;
  const last = () => views.at(-1)!;
  const hit = (path: string): SearchHit => ({ path, title: path, excerpt: "x", lineNumber: 1 });

  beforeEach(() => {
    vi.useFakeTimers();
    views = [];
    errors = [];
    controller = new SearchController((text) => errors.push(text));
    controller.subscribe(() => views.push(controller.getState()));
  });

  afterEach(() => {
    controller.dispose();
    vi.useRealTimers();
  });

  it("sends the trimmed text once, a pause after the last change", async () => {
    const source = vi.fn(async (query: string) => [hit(query)]);
    controller.change("m", source);
    await vi.advanceTimersByTimeAsync(100);
    controller.change("me", source);
    await vi.advanceTimersByTimeAsync(100);
    controller.change(" meet ", source);
    expect(last()).toEqual({ hits: [], searching: true });
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 1);
    expect(source).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(source.mock.calls).toEqual([["meet"]]);
    expect(last()).toEqual({ hits: [hit("meet")], searching: false });
  });

  it("sends nothing for blanks and clears the hits at once", async () => {
    const source = vi.fn(async () => [hit("a.md")]);
    controller.change("a", source);
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    controller.change("   ", source);
    expect(last()).toEqual({ hits: [], searching: false });
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS * 2);
    expect(source).toHaveBeenCalledTimes(1);
  });

  it("keeps the previous hits listed while the next search runs", async () => {
    const second = deferred<SearchHit[]>();
    const answers = [Promise.resolve([hit("first.md")]), second.promise];
    const source = () => answers.shift()!;
    controller.change("a", source);
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    controller.change("ab", source);
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(last()).toEqual({ hits: [hit("first.md")], searching: true });
    second.resolve([hit("second.md")]);
    await vi.advanceTimersByTimeAsync(0);
    expect(last()).toEqual({ hits: [hit("second.md")], searching: false });
  });

  describe("a slow answer for an old text never replaces a newer result", () => {
    it.each<[string, (old: ReturnType<typeof deferred<SearchHit[]>>) => void]>([
      ["an old answer", (old) => old.resolve([hit("old.md")])],
      ["an old failure", (old) => old.reject("搜索失败")],
    ])("%s arriving after the newer answer is dropped", async (_name, settleOld) => {
      const old = deferred<SearchHit[]>();
      const answers: Record<string, Promise<SearchHit[]>> = { me: old.promise, meet: Promise.resolve([hit("new.md")]) };
      const source = (query: string) => answers[query]!;
      controller.change("me", source);
      await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
      controller.change("meet", source);
      await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
      expect(last()).toEqual({ hits: [hit("new.md")], searching: false });

      const seen = views.length;
      settleOld(old);
      await vi.advanceTimersByTimeAsync(0);
      expect(views).toHaveLength(seen);
      expect(errors).toEqual([]);
    });

    it("an old search ending while a newer one waits leaves the searching flag set", async () => {
      const old = deferred<SearchHit[]>();
      const newer = deferred<SearchHit[]>();
      const answers: Record<string, Promise<SearchHit[]>> = { me: old.promise, meet: newer.promise };
      const source = (query: string) => answers[query]!;
      controller.change("me", source);
      await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
      controller.change("meet", source);
      old.resolve([hit("old.md")]);
      await vi.advanceTimersByTimeAsync(0);
      expect(last()).toEqual({ hits: [], searching: true });
      await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
      newer.resolve([hit("new.md")]);
      await vi.advanceTimersByTimeAsync(0);
      expect(last()).toEqual({ hits: [hit("new.md")], searching: false });
    });

    it("a change of source (another vault) drops the answer of the same text", async () => {
      const old = deferred<SearchHit[]>();
      controller.change("meet", () => old.promise);
      await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
      controller.change("meet", async () => [hit("other-vault.md")]);
      old.resolve([hit("first-vault.md")]);
      await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
      expect(last()).toEqual({ hits: [hit("other-vault.md")], searching: false });
    });
  });

  it("shows a failure of the current search, keeps the previous hits and ends searching", async () => {
    let calls = 0;
    const source = async () => {
      if (calls++ > 0) throw "Vault 状态不可用";
      return [hit("kept.md")];
    };
    controller.change("a", source);
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    controller.change("ab", source);
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(errors).toEqual(["Vault 状态不可用"]);
    expect(last()).toEqual({ hits: [hit("kept.md")], searching: false });
  });

  it("sends nothing once disposed", async () => {
    const source = vi.fn(async () => []);
    controller.change("a", source);
    controller.dispose();
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(source).not.toHaveBeenCalled();
  });
});
