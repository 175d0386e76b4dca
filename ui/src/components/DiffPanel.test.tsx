import { act, fireEvent, render } from "@testing-library/react";
import { diffLines, lineDiff } from "../model/diff";
import { DIFF_ROW_HEIGHT, DiffPanel, visibleRows } from "./DiffPanel";
import { DIFF_PAUSE_MS } from "./useSettledDiff";

// Counts the comparisons made, each still the real one.
vi.mock("../model/diff", async (original) => {
  const actual = await original<typeof import("../model/diff")>();
  return { ...actual, diffLines: vi.fn(actual.diffLines) };
});

afterEach(() => {
  vi.useRealTimers();
});

describe("DiffPanel", () => {
  test("identical texts report no change", () => {
    const { container } = render(<DiffPanel disk={"a\r\nb"} local={"a\nb"} />);
    expect(container.querySelector(".diff-panel header")).toHaveTextContent("0 行发生变化");
    expect(container.querySelectorAll(".diff-row-pair")).toHaveLength(2);
  });

  test("cells by side, numbers and texts", () => {
    const { container } = render(<DiffPanel disk={"a\nb\nc"} local={"a\nx\nc"} />);
    expect(container.querySelector("header")).toHaveTextContent("2 行发生变化");
    const titles = [...container.querySelectorAll(".diff-title")].map((el) => el.textContent);
    expect(titles).toEqual(["磁盘版本", "当前编辑版本"]);
    const pairs = [...container.querySelectorAll(".diff-row-pair")].map((pair) =>
      [...pair.querySelectorAll("pre")].map((cell) => [cell.className, cell.querySelector("span")?.textContent, cell.textContent]),
    );
    expect(pairs).toEqual([
      [["same", "1", "1a"], ["same", "1", "1a"]],
      [["empty", "", ""], ["added", "2", "2x"]],
      [["removed", "2", "2b"], ["empty", "", ""]],
      [["same", "3", "3c"], ["same", "3", "3c"]],
    ]);
  });

  test("follows a new local text once typing pauses", () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<DiffPanel disk="a" local="a" />);
    rerender(<DiffPanel disk="a" local="b" />);
    act(() => vi.advanceTimersByTime(DIFF_PAUSE_MS));
    expect(container.querySelector("header")).toHaveTextContent("2 行发生变化");
  });

  test("a new disk text is compared at once", () => {
    const { container, rerender } = render(<DiffPanel disk="a" local="a" />);
    rerender(<DiffPanel disk="b" local="a" />);
    expect(container.querySelector("header")).toHaveTextContent("2 行发生变化");
  });

  test("line text is shown as text, never as markup", () => {
    const { container } = render(<DiffPanel disk="<b>x</b>" local="" />);
    expect(container.querySelector("b")).toBeNull();
    expect(container).toHaveTextContent("<b>x</b>");
  });
});

describe("a long comparison", () => {
  const lines = (count: number, mark: (k: number) => string) => Array.from({ length: count }, (_, k) => `line ${k}${mark(k)}`).join("\n");
  const disk = lines(10_000, () => "");
  const local = lines(10_000, (k) => (k % 1000 === 0 ? " changed" : ""));

  test("renders only the rows near the visible part, counting every change", () => {
    const { container } = render(<DiffPanel disk={disk} local={local} />);
    expect(container.querySelector("header")).toHaveTextContent("20 行发生变化");
    const rendered = container.querySelectorAll(".diff-row-pair").length;
    expect(rendered).toBeGreaterThan(10);
    expect(rendered).toBeLessThan(100);
    const spacer = container.querySelector(".diff-spacer") as HTMLElement;
    expect(spacer.style.height).toBe(`${(10_010 - rendered) * DIFF_ROW_HEIGHT}px`);
  });

  test("scrolling brings the rows there into view", () => {
    const { container } = render(<DiffPanel disk={disk} local={local} />);
    const grid = container.querySelector(".diff-columns") as HTMLElement;
    Object.defineProperty(grid, "clientHeight", { value: 200, configurable: true });
    act(() => {
      grid.scrollTop = 5000 * DIFF_ROW_HEIGHT;
      fireEvent.scroll(grid);
    });
    const numbers = [...container.querySelectorAll(".diff-row-pair pre:first-child > span")].map((cell) => cell.textContent);
    expect(numbers).toContain("4996");
    expect(numbers).not.toContain("1");
    expect(container.querySelectorAll(".diff-spacer")).toHaveLength(2);
  });

  test.each([
    [0, 0, { first: 0, last: 0 }],
    [100, 0, { first: 0, last: 32 }],
    [3000, 1800, { first: 80, last: 132 }],
    [3000, 999_999, { first: 2968, last: 3000 }],
  ])("of %i rows scrolled to %i px, rows %o are rendered", (count, scrollTop, rows) => {
    expect(visibleRows(count, scrollTop, 200)).toEqual(rows);
  });
});

describe("typing in a note in conflict", () => {
  const note = (count: number) => Array.from({ length: count }, (_, k) => `line ${k}`);
  const disk = note(300).join("\n");
  const rowsOf = (container: HTMLElement) =>
    [...container.querySelectorAll(".diff-row-pair")].map((pair) => [...pair.querySelectorAll("pre")].map((cell) => `${cell.className}:${cell.textContent}`));

  test("compares the whole note once when typing pauses, never per key, and shows what a fresh comparison shows", () => {
    vi.useFakeTimers();
    const compared = vi.mocked(diffLines);
    const typed = note(300);
    const { container, rerender } = render(<DiffPanel disk={disk} local={typed.join("\n")} />);
    compared.mockClear();
    // Keys 30 ms apart: line 0 grows, line 5 is retyped, one line is broken in two.
    for (let key = 0; key < 40; key++) {
      typed[0] += "x";
      typed[5] = `typed ${key}`;
      if (key === 20) typed.splice(3, 1, "line", "3");
      rerender(<DiffPanel disk={disk} local={typed.join("\n")} />);
      act(() => vi.advanceTimersByTime(30));
    }
    expect(compared).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(DIFF_PAUSE_MS));
    expect(compared).toHaveBeenCalledTimes(1);

    const fresh = lineDiff(disk, typed.join("\n"));
    const { container: expected } = render(<DiffPanel disk={disk} local={typed.join("\n")} />);
    expect(fresh.filter((row) => row.kind !== "same")).toHaveLength(9);
    expect(container.querySelector("header")?.textContent).toBe(expected.querySelector("header")?.textContent);
    expect(rowsOf(container)).toEqual(rowsOf(expected));
  });
});
