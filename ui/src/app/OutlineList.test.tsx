import { act, fireEvent, render, screen } from "@testing-library/react";
import { OUTLINE_PAUSE_MS, OutlineList } from "./OutlineList";

const text = (above: string) => `${above}# A\n\ntext\n\n# B\n\nmore`;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

test("typing above the headings renders no row again, and the rows follow once typing pauses", () => {
  const onJump = vi.fn();
  const { rerender } = render(<OutlineList content={text("")} onJump={onJump} />);
  const before = screen.getAllByRole("button");
  expect(before.map((row) => row.textContent)).toEqual(["H1A", "H1B"]);

  rerender(<OutlineList content={text("intro\n")} onJump={onJump} />);
  act(() => void vi.advanceTimersByTime(OUTLINE_PAUSE_MS));
  const rows = screen.getAllByRole("button");
  expect(rows).toHaveLength(2);
  rows.forEach((row, index) => expect(row).toBe(before[index]));

  rerender(<OutlineList content={text("intro\n\n## New\n")} onJump={onJump} />);
  expect(screen.getAllByRole("button").map((row) => row.textContent)).toEqual(["H1A", "H1B"]);
  act(() => void vi.advanceTimersByTime(OUTLINE_PAUSE_MS));
  expect(screen.getAllByRole("button").map((row) => row.textContent)).toEqual(["H2New", "H1A", "H1B"]);
});

test("a row chosen before the rows follow jumps to where its heading is now", () => {
  const onJump = vi.fn();
  const { rerender } = render(<OutlineList content={text("")} onJump={onJump} />);
  rerender(<OutlineList content={text("four\n")} onJump={onJump} />);
  fireEvent.click(screen.getByRole("button", { name: "H1B" }));
  expect(onJump).toHaveBeenCalledWith(text("four\n").indexOf("# B"));
});

test("a note without headings says so", () => {
  render(<OutlineList content="plain" onJump={() => {}} />);
  expect(screen.getByText("暂无标题")).toBeInTheDocument();
});
