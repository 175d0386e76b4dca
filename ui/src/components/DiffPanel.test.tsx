import { act, fireEvent, render } from "@testing-library/react";
import { DIFF_ROW_HEIGHT, DiffPanel, visibleRows } from "./DiffPanel";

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

  test("follows a new local text", () => {
    const { container, rerender } = render(<DiffPanel disk="a" local="a" />);
    rerender(<DiffPanel disk="a" local="b" />);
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
