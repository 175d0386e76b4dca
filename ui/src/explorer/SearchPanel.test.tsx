// The search field, its hits and the search hook together, as the top bar
// holds them, against the mock bridge.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchHit } from "../api/types";
import { vaultApi } from "../api/vault";
import { createTranslator } from "../i18n/language";
import { deferred, installBridge } from "../test/mockBridge";
import { sampleNotes } from "../vault-session/samples";
import { searchKeyHint } from "./keyHint";
import { SEARCH_DELAY_MS } from "./search";
import { SearchField } from "./SearchField";
import { SearchResults } from "./SearchResults";
import { useNoteSearch } from "./useNoteSearch";

const t = createTranslator("zh-CN");
const hit = (path: string, lineNumber = 1, excerpt = "excerpt"): SearchHit => ({
  path,
  title: path.replace(/\.md$/, ""),
  excerpt,
  lineNumber,
});

interface HarnessProps {
  vaultPath: string | null;
  onOpen: (hit: SearchHit) => void;
  showError: (text: string) => void;
}

function Harness({ vaultPath, onOpen, showError }: HarnessProps) {
  const [text, setText] = useState("");
  const { hits, searching } = useNoteSearch({ text, vaultPath, searchVault: vaultApi.search, notes: sampleNotes(0), showError });
  return (
    <SearchField value={text} onChange={setText} placeholder={t("search")} keyHint="Shift+Ctrl+F">
      <SearchResults text={text} hits={hits} searching={searching} label={t} onOpen={onOpen} />
    </SearchField>
  );
}

function setup(vaultPath: string | null = "/home/u/notes") {
  const answers = new Map<string, Promise<SearchHit[]>>();
  const bridge = installBridge({
    search_notes: ({ query }) => answers.get(String(query)) ?? Promise.resolve([]),
  });
  const onOpen = vi.fn();
  const showError = vi.fn();
  const props = { vaultPath, onOpen, showError };
  const view = render(<Harness {...props} />);
  const field = screen.getByRole("searchbox", { name: "搜索 Vault…" });
  const type = (text: string) => fireEvent.change(field, { target: { value: text } });
  const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  const list = () => document.querySelector(".search-results");
  const header = () => screen.getByRole("status").textContent;
  const rerender = (next: Partial<HarnessProps>) => view.rerender(<Harness {...props} {...next} />);
  return { bridge, answers, onOpen, showError, field, type, wait, list, header, rerender };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("the search field", () => {
  it.each([
    ["MacIntel", "⇧⌘F"],
    ["iPad", "⇧⌘F"],
    ["Win32", "Shift+Ctrl+F"],
    ["Linux x86_64", "Shift+Ctrl+F"],
  ])("writes the key hint on %s as %s", (platform, hint) => {
    expect(searchKeyHint(platform)).toBe(hint);
  });

  it("shows its placeholder and key hint, and Escape empties it and leaves it", () => {
    const { field, type } = setup();
    expect(field).toHaveAttribute("placeholder", "搜索 Vault…");
    expect(document.querySelector(".search-wrap kbd")).toHaveTextContent("Shift+Ctrl+F");
    field.focus();
    type("meet");
    fireEvent.keyDown(field, { key: "Escape" });
    expect(field).toHaveValue("");
    expect(field).not.toHaveFocus();
  });
});

describe("searching the vault", () => {
  it("sends the trimmed text 180 ms after the last keystroke, lists the hits and opens one", async () => {
    const { bridge, answers, onOpen, type, wait, header } = setup();
    answers.set("meet", Promise.resolve([hit("Work/Plan.md", 3, "meet at noon"), hit("b.md", 1, "文件名匹配")]));
    for (const text of ["m", "me", "mee", "meet "]) {
      type(text);
      await wait(100);
    }
    expect(bridge.calls("search_notes")).toEqual([]);
    expect(header()).toBe("正在搜索…");
    await wait(SEARCH_DELAY_MS - 100);
    expect(bridge.calls("search_notes")).toEqual([{ query: "meet" }]);
    expect(header()).toBe("2 个结果");

    const first = screen.getByRole("button", { name: /Plan/ });
    expect(within(first).getByText("Work/Plan", { selector: "strong" })).toBeInTheDocument();
    expect(within(first).getByText("meet at noon", { selector: "small" })).toBeInTheDocument();
    expect(first).toHaveTextContent("Work/Plan.md · 行 3");
    fireEvent.click(first);
    expect(onOpen).toHaveBeenCalledWith(hit("Work/Plan.md", 3, "meet at noon"));
  });

  it("never shows the hits of an older text that arrive late", async () => {
    const { answers, type, wait, header } = setup();
    const slow = deferred<SearchHit[]>();
    answers.set("me", slow.promise);
    answers.set("meet", Promise.resolve([hit("new.md")]));
    type("me");
    await wait(SEARCH_DELAY_MS);
    type("meet");
    await wait(SEARCH_DELAY_MS);
    expect(header()).toBe("1 个结果");
    slow.resolve([hit("old-1.md"), hit("old-2.md")]);
    await wait(0);
    expect(header()).toBe("1 个结果");
    expect(screen.queryByText("old-1")).toBeNull();
    expect(screen.getByText("new")).toBeInTheDocument();
  });

  it("keeps the previous hits listed while the next search runs", async () => {
    const { answers, type, wait, header } = setup();
    const next = deferred<SearchHit[]>();
    answers.set("a", Promise.resolve([hit("first.md")]));
    answers.set("ab", next.promise);
    type("a");
    await wait(SEARCH_DELAY_MS);
    type("ab");
    await wait(SEARCH_DELAY_MS);
    expect(header()).toBe("正在搜索…");
    expect(screen.getByText("first")).toBeInTheDocument();
    next.resolve([]);
    await wait(0);
    expect(header()).toBe("0 个结果");
    expect(screen.getByText("没有找到匹配的笔记")).toHaveClass("search-empty");
  });

  it("shows no list and sends nothing for blanks", async () => {
    const { bridge, type, wait, list } = setup();
    type("   ");
    await wait(SEARCH_DELAY_MS * 2);
    expect(list()).toBeNull();
    expect(bridge.calls("search_notes")).toEqual([]);
  });

  it("puts a failure into the error field and ends searching", async () => {
    const { answers, showError, type, wait, header } = setup();
    const failed = Promise.reject("Vault 状态不可用");
    failed.catch(() => {});
    answers.set("x", failed);
    type("x");
    await wait(SEARCH_DELAY_MS);
    expect(showError).toHaveBeenCalledWith("Vault 状态不可用");
    expect(header()).toBe("0 个结果");
  });

  it("searches again for the same text when the vault changes", async () => {
    const { bridge, type, wait, rerender } = setup();
    type("meet");
    await wait(SEARCH_DELAY_MS);
    rerender({ vaultPath: "/home/u/other" });
    await wait(SEARCH_DELAY_MS);
    expect(bridge.calls("search_notes")).toEqual([{ query: "meet" }, { query: "meet" }]);
  });
});

describe("searching without a vault", () => {
  it("searches the notes in memory and sends nothing", async () => {
    const { bridge, type, wait, header } = setup(null);
    type("安静");
    await wait(SEARCH_DELAY_MS);
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(header()).toBe("1 个结果");
    expect(screen.getByRole("button", { name: /Product ideas/ })).toHaveTextContent(
      "Larkpen Notes/Product ideas.md · 行 4",
    );
  });
});
