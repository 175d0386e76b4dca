import { fireEvent, renderHook } from "@testing-library/react";
import { act } from "react";
import { RENDER_AT_ONCE } from "./renderPace";
import { useShownBody, type ShownNote } from "./useShownBody";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
});

afterEach(() => {
  vi.useRealTimers();
});

const frame = () => act(() => vi.advanceTimersByTime(20));
const long = "x".repeat(RENDER_AT_ONCE + 1);

describe("the body the preview shows", () => {
  // A short note opened while the user is busy: a key typed in it after the next paint waits for
  // the paint after it, as in any note, instead of rendering with the keystroke.
  test.each<[string, string[]]>([
    ["a short note opened", ["Short.md"]],
    ["a short note opened while a long one waited for the user to pause", ["Long.md", "Short.md"]],
  ])("%s follows the editor's paint, even while the user types", (_, opened) => {
    const bodies: Record<string, string> = { "A.md": "# A", "Long.md": long, "Short.md": "# Short" };
    const { result, rerender } = renderHook((note: ShownNote) => useShownBody(note), {
      initialProps: { path: "A.md", content: bodies["A.md"]! },
    });
    fireEvent.keyDown(document.body, { key: "a" });
    for (const path of opened) rerender({ path, content: bodies[path]! });
    expect(result.current).toEqual({ path: "Short.md", content: "# Short" });
    frame();
    rerender({ path: "Short.md", content: "# Short!" });
    expect(result.current.content).toBe("# Short");
    frame();
    expect(result.current.content).toBe("# Short!");
  });
});
