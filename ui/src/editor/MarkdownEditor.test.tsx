import { createRef } from "react";
import { act, render } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { forceParsing } from "@codemirror/language";
import { MarkdownEditor, type MarkdownEditorHandle, type MarkdownEditorProps } from "./MarkdownEditor";
import { editorViewStates } from "./viewStates";
import { editorHighlightStyle } from "./theme";
import { defaultShortcuts } from "../model/settings";
import { allStylesheets } from "../test/stylesheets";

function setup(initial: Partial<MarkdownEditorProps> = {}) {
  const ref = createRef<MarkdownEditorHandle>();
  const onChange = vi.fn();
  const onFiles = vi.fn();
  let props: MarkdownEditorProps = {
    documentKey: "browser:a.md",
    value: "",
    shortcuts: defaultShortcuts,
    onChange,
    onFiles,
    ...initial,
  };
  const result = render(<MarkdownEditor {...props} ref={ref} />);
  const view = () => EditorView.findFromDOM(result.container.querySelector(".cm-editor") as HTMLElement)!;
  const rerender = (next: Partial<MarkdownEditorProps>) => {
    props = { ...props, ...next };
    result.rerender(<MarkdownEditor {...props} ref={ref} />);
  };
  return { ref, onChange, onFiles, view, rerender, result };
}

function type(view: EditorView, text: string) {
  const { from, to } = view.state.selection.main;
  view.dispatch({ changes: { from, to, insert: text }, selection: { anchor: from + text.length }, userEvent: "input.type" });
}

const stylesheet = allStylesheets();

beforeEach(() => editorViewStates.clear());

test("the host has its class and the placeholder shows only while empty", () => {
  const { result, rerender } = setup({ value: "" });
  expect(result.container.querySelector(".markdown-editor .cm-editor")).not.toBeNull();
  expect(result.container.querySelector(".cm-placeholder")?.textContent).toBe("开始写作…");
  rerender({ value: "x" });
  expect(result.container.querySelector(".cm-placeholder")).toBeNull();
});

test("edits are reported with the whole text and the change that maps old positions; the same value again changes nothing", () => {
  const { view, onChange, rerender } = setup({ value: "ab" });
  view().dispatch({ selection: { anchor: 1 } });
  type(view(), "X");
  expect(onChange).toHaveBeenLastCalledWith("aXb", expect.anything());
  const changes = onChange.mock.lastCall![1] as { mapPos(pos: number, assoc?: number): number };
  expect([0, 1, 2].map((pos) => changes.mapPos(pos, -1))).toEqual([0, 1, 3]);
  rerender({ value: "aXb" });
  expect(onChange).toHaveBeenCalledTimes(1);
  expect(view().state.selection.main.head).toBe(2);
});

test("a replacement from outside is not reported and undo brings the old text back", () => {
  const { view, onChange, rerender, ref } = setup({ value: "old" });
  rerender({ value: "from disk" });
  expect(view().state.doc.toString()).toBe("from disk");
  expect(onChange).not.toHaveBeenCalled();
  act(() => ref.current!.execute("undo"));
  expect(view().state.doc.toString()).toBe("old");
  expect(onChange).toHaveBeenLastCalledWith("old", expect.anything());
});

test("switching notes keeps each selection and starts a fresh undo history", () => {
  const { view, onChange, rerender, ref } = setup({ documentKey: "v:a.md", value: "alpha text" });
  type(view(), "A ");
  view().dispatch({ selection: { anchor: 2, head: 7 } });
  onChange.mockClear();
  rerender({ documentKey: "v:b.md", value: "beta" });
  expect(view().state.doc.toString()).toBe("beta");
  expect(view().state.selection.main.head).toBe(0);
  act(() => ref.current!.execute("undo"));
  expect(view().state.doc.toString()).toBe("beta");
  expect(onChange).not.toHaveBeenCalled();
  rerender({ documentKey: "v:a.md", value: "A alpha text" });
  expect(view().state.selection.main.anchor).toBe(2);
  expect(view().state.selection.main.head).toBe(7);
});

test("a stored selection beyond a shortened text lands at its end", () => {
  editorViewStates.set("v:a.md", { anchor: 50, head: 60, scrollTop: 0 });
  const { view } = setup({ documentKey: "v:a.md", value: "short" });
  expect(view().state.selection.main.anchor).toBe(5);
  expect(view().state.selection.main.head).toBe(5);
});

test("the state map survives the editor's removal", () => {
  const { view, result } = setup({ documentKey: "v:a.md", value: "hello" });
  view().dispatch({ selection: { anchor: 3 } });
  result.unmount();
  expect(editorViewStates.get("v:a.md")).toMatchObject({ anchor: 3, head: 3 });
  const again = setup({ documentKey: "v:a.md", value: "hello" });
  expect(again.view().state.selection.main.head).toBe(3);
});

test("handle operations work on the selection and clamp positions", () => {
  const { view, ref } = setup({ value: "one\ntwo\nthree" });
  const handle = ref.current!;
  act(() => handle.revealLine(0));
  expect(view().state.selection.main.head).toBe(0);
  act(() => handle.revealLine(99));
  expect(view().state.selection.main.head).toBe(8);
  act(() => handle.reveal(500));
  expect(view().state.selection.main.head).toBe(13);
  view().dispatch({ selection: { anchor: 4, head: 7 } });
  expect(handle.getSelection()).toBe("two");
  act(() => handle.replaceSelection("2"));
  expect(view().state.doc.toString()).toBe("one\n2\nthree");
  expect(handle.getSelection()).toBe("2");
  act(() => handle.insert("--"));
  expect(view().state.doc.toString()).toBe("one\n--\nthree");
  expect(view().state.selection.main.head).toBe(6);
  act(() => handle.format("```\n", "\n```"));
  expect(view().state.doc.toString()).toBe("one\n--```\n\n```\nthree");
  act(() => handle.insertAt(null, "end"));
  expect(view().state.doc.toString()).toBe("one\n--```\n\n```\nthree end");
});

test("capturing the insertion point needs the focus", () => {
  const { view, ref } = setup({ value: "abc" });
  view().dispatch({ selection: { anchor: 1, head: 2 } });
  vi.spyOn(view(), "hasFocus", "get").mockReturnValue(false);
  expect(ref.current!.captureInsertionPoint()).toBeNull();
  vi.spyOn(view(), "hasFocus", "get").mockReturnValue(true);
  expect(ref.current!.captureInsertionPoint()).toBe(1);
});

test("scrollToRatio clamps the ratio to the scrollable height and answers the ratio it reached", () => {
  const { view, ref } = setup({ value: "x" });
  const scroller = view().scrollDOM;
  Object.defineProperty(scroller, "scrollHeight", { value: 1000, configurable: true });
  Object.defineProperty(scroller, "clientHeight", { value: 400, configurable: true });
  expect(ref.current!.scrollToRatio(1.5)).toBe(1);
  expect(scroller.scrollTop).toBe(600);
  expect(ref.current!.scrollToRatio(-1)).toBe(0);
  expect(scroller.scrollTop).toBe(0);
});

/** Holds the page's animation frames until the test runs them. */
function heldFrames() {
  const pending = new Map<number, FrameRequestCallback>();
  let next = 1;
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
    pending.set(next, callback);
    return next++;
  });
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => void pending.delete(id));
  return () => {
    const due = [...pending.values()];
    pending.clear();
    due.forEach((callback) => callback(0));
  };
}

describe("the scroll position of a new text comes back in the next frame", () => {
  afterEach(() => vi.restoreAllMocks());

  const scrolledTo = (view: EditorView, top: number) => {
    Object.defineProperty(view.scrollDOM, "scrollHeight", { value: 5000, configurable: true });
    Object.defineProperty(view.scrollDOM, "clientHeight", { value: 1000, configurable: true });
    view.scrollDOM.scrollTop = top;
  };

  // Each way the text can arrive; the note's stored position is 700 pixels down.
  type Editor = ReturnType<typeof setup>;
  const opened = () => setup({ documentKey: "v:a.md", value: "alpha" });
  const arrivals: [string, (runFrames: () => void) => Editor][] = [
    ["at mount", opened],
    ["switching back to the note", (runFrames) => {
      const editor = opened();
      runFrames();
      editor.rerender({ documentKey: "v:b.md", value: "beta" });
      editor.rerender({ documentKey: "v:a.md", value: "alpha" });
      return editor;
    }],
    ["a replacement from outside", (runFrames) => {
      const editor = opened();
      runFrames();
      editor.rerender({ value: "alpha from disk" });
      return editor;
    }],
  ];
  const arrive = (how: (runFrames: () => void) => Editor) => {
    editorViewStates.set("v:a.md", { anchor: 0, head: 0, scrollTop: 700 });
    const runFrames = heldFrames();
    const editor = how(runFrames);
    scrolledTo(editor.view(), 0);
    return { editor, runFrames };
  };

  test.each(arrivals)("%s", (_name, how) => {
    const { editor, runFrames } = arrive(how);
    runFrames();
    expect(editor.view().scrollDOM.scrollTop).toBe(700);
  });

  // A scroll made before that frame is newer than the stored position.
  const newerScrolls: [string, (editor: Editor) => void, number][] = [
    ["the preview it follows", ({ ref }) => ref.current!.scrollToRatio(0.5), 2000],
    ["the user's wheel", ({ view }) => {
      view().scrollDOM.dispatchEvent(new WheelEvent("wheel", { deltaY: 300 }));
      view().scrollDOM.scrollTop = 300;
    }, 300],
    ["a key pressed in the text", ({ view }) => {
      view().contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key: "PageDown", bubbles: true }));
      view().scrollDOM.scrollTop = 900;
    }, 900],
  ];

  test.each(arrivals.flatMap(([arrival, how]) => newerScrolls.map(([by, scroll, top]) => [arrival, by, how, scroll, top] as const)))(
    "%s, then scrolled by %s before the frame",
    (_arrival, _by, how, scroll, top) => {
      const { editor, runFrames } = arrive(how);
      scroll(editor);
      runFrames();
      expect(editor.view().scrollDOM.scrollTop).toBe(top);
    },
  );
});

test("handle operations do nothing without a view", () => {
  const { ref, result } = setup({ value: "abc" });
  const handle = ref.current!;
  result.unmount();
  expect(handle.getSelection()).toBe("");
  expect(handle.captureInsertionPoint()).toBeNull();
  expect(() => handle.execute("bold")).not.toThrow();
});

function fileEvent(type: "drop" | "paste", files: File[]): Event {
  const event = new Event(type, { bubbles: true, cancelable: true });
  const transfer = { files, types: files.length ? ["Files"] : [], getData: () => "" };
  Object.defineProperty(event, type === "drop" ? "dataTransfer" : "clipboardData", { value: transfer });
  return event;
}

test("dropped and pasted files go to the caller in their order", () => {
  const { view, onFiles } = setup({ value: "x" });
  const a = new File(["a"], "a.png");
  const b = new File(["b"], "b.txt");
  const drop = fileEvent("drop", [a, b]);
  view().contentDOM.dispatchEvent(drop);
  expect(onFiles).toHaveBeenCalledTimes(1);
  expect(onFiles).toHaveBeenCalledWith([a, b], "drop");
  expect(drop.defaultPrevented).toBe(true);
  view().contentDOM.dispatchEvent(fileEvent("paste", [a]));
  expect(onFiles).toHaveBeenLastCalledWith([a], "paste");
});

test("a shortcut runs its command; the bindings can be swapped in place", () => {
  const { view, rerender } = setup({ value: "w" });
  const press = (key: string, init: KeyboardEventInit) =>
    view().contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
  view().dispatch({ selection: { anchor: 0, head: 1 } });
  press("b", { ctrlKey: true });
  expect(view().state.doc.toString()).toBe("**w**");
  rerender({ shortcuts: { ...defaultShortcuts, bold: "Mod-j" } });
  press("b", { ctrlKey: true });
  expect(view().state.doc.toString()).toBe("**w**");
  press("j", { ctrlKey: true });
  expect(view().state.doc.toString()).toBe("****w****");
  // The view kept its history through the swap.
  press("z", { ctrlKey: true });
  expect(view().state.doc.toString()).toBe("**w**");
});

test("a shortcut with an unknown id leaves the key to the other bindings", () => {
  const { view } = setup({ value: "x", shortcuts: { ...defaultShortcuts, nothing: "Mod-z" } });
  type(view(), "y");
  view().contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true, cancelable: true }));
  expect(view().state.doc.toString()).toBe("x");
});

test("a read-only document takes no typing, commands or handle edits", () => {
  const { view, onChange, ref } = setup({ value: "shown", readOnly: true });
  type(view(), "X");
  act(() => ref.current!.execute("bold"));
  act(() => ref.current!.insert("inserted"));
  expect(view().state.doc.toString()).toBe("shown");
  expect(onChange).not.toHaveBeenCalled();
  expect(view().state.readOnly).toBe(true);
});

test("a text shown read-only is never an undo step: turning editable starts a fresh history", () => {
  const { view, onChange, rerender, ref } = setup({ documentKey: "v:a.md", value: "", readOnly: true });
  rerender({ value: "from disk", readOnly: false });
  expect(view().state.doc.toString()).toBe("from disk");
  act(() => ref.current!.execute("undo"));
  expect(view().state.doc.toString()).toBe("from disk");
  expect(onChange).not.toHaveBeenCalled();
  type(view(), "typed ");
  expect(onChange).toHaveBeenLastCalledWith("typed from disk", expect.anything());
});

test("turning read-only keeps the text and its history", () => {
  const { view, rerender, ref } = setup({ value: "a" });
  view().dispatch({ selection: { anchor: 1 } });
  type(view(), "b");
  rerender({ value: "ab", readOnly: true });
  type(view(), "c");
  expect(view().state.doc.toString()).toBe("ab");
  rerender({ readOnly: false });
  act(() => ref.current!.execute("undo"));
  expect(view().state.doc.toString()).toBe("a");
});

test("the Markdown tokens carry the classes the stylesheet's light and dark rules style", () => {
  const { result, view } = setup({ value: "## Plan\n\n- **bold** _soft_ [site](https://a.example) \\* <!-- note -->\n\n> quote" });
  // The parser works in time slices; a busy machine would leave the last lines unparsed.
  act(() => void forceParsing(view(), view().state.doc.length, 10_000));
  const texts = (name: string) => [...result.container.querySelectorAll(`.${name}`)].map((span) => span.textContent);
  expect(texts("tok-heading").join("")).toBe("## Plan");
  expect(texts("tok-strong").join("")).toBe("**bold**");
  expect(texts("tok-emphasis").join("")).toBe("_soft_");
  expect(texts("tok-link").join("")).toBe("[site](https://a.example)");
  expect(texts("tok-meta")).toEqual(expect.arrayContaining(["##", "-", "**", "[", "]", "(", ")", ">"]));
  expect(texts("tok-url")).toContain("https://a.example");
  expect(texts("tok-escape")).toContain("\\*");
  expect(texts("tok-comment")).toContain("<!-- note -->");
  // The default style still draws the rest: the bold text is bold.
  expect(result.container.querySelector(".cm-line:nth-child(3)")?.innerHTML).toMatch(/class="[^"]*ͼ/);
  // Every editor token class that the stylesheet styles (its contrast checked in the dark theme) is real markup.
  const styled = new Set([...stylesheet.matchAll(/\.markdown-editor \.(tok-[\w-]+)/g)].map((match) => match[1]!));
  expect(styled.size).toBeGreaterThanOrEqual(8);
  for (const name of styled) expect(texts(name), name).not.toEqual([]);
});

test("headings and links are not underlined by the highlight style", () => {
  const rules = editorHighlightStyle.module!.getRules();
  expect(rules).toMatch(/font-weight: ?bold/);
  expect(rules).toMatch(/line-through/);
  expect(rules).not.toMatch(/underline/);
});

test("the scroller, focused by a press beside the text, hands the focus to the text at once", () => {
  const { view } = setup({ value: "one\ntwo" });
  view().scrollDOM.focus();
  expect(document.activeElement).toBe(view().contentDOM);
});
