import { render } from "@testing-library/react";
import { DiffPanel } from "./DiffPanel";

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
