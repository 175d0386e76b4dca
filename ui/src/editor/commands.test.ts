import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { history } from "@codemirror/commands";
import { runEditorCommand } from "./commands";

// "«" and "»" mark the selection, "|" a cursor.
function parse(marked: string): { text: string; anchor: number; head: number } {
  const cursor = marked.indexOf("|");
  if (cursor >= 0) return { text: marked.replace("|", ""), anchor: cursor, head: cursor };
  const start = marked.indexOf("«");
  const end = marked.indexOf("»") - 1;
  return { text: marked.replace("«", "").replace("»", ""), anchor: start, head: end };
}

function show(view: EditorView): string {
  const text = view.state.doc.toString();
  const { from, to } = view.state.selection.main;
  if (from === to) return text.slice(0, from) + "|" + text.slice(from);
  return text.slice(0, from) + "«" + text.slice(from, to) + "»" + text.slice(to);
}

function viewOf(marked: string): EditorView {
  const { text, anchor, head } = parse(marked);
  return new EditorView({
    parent: document.body,
    state: EditorState.create({ doc: text, selection: EditorSelection.single(anchor, head), extensions: [history()] }),
  });
}

test.each([
  ["bold", "a «word» b", "a **«word»** b"],
  ["bold", "|", "**|**"],
  ["bold", "«**x**»", "**«**x**»**"],
  ["italic", "«x»", "_«x»_"],
  ["strike", "say «no»", "say ~~«no»~~"],
  ["link", "«site»", "[«site»](url)"],
  ["link", "go |", "go [|](url)"],
  ["heading1", "ab|cd", "# ab|cd"],
  ["heading2", "# |x", "## # |x"],
  ["heading3", "|x", "### |x"],
  ["bulletList", "- |x", "- - |x"],
  ["orderedList", "one\nt«wo\nthr»ee", "one\n1. t|wo\nthree"],
  ["taskList", "|todo", "- [ ] |todo"],
  ["quote", "first\n|second", "first\n> |second"],
])("%s on %j gives %j", (id, before, after) => {
  const view = viewOf(before);
  expect(runEditorCommand(view, id)).toBe(true);
  expect(show(view)).toBe(after);
  view.destroy();
});

test("an unknown id is not handled and changes nothing", () => {
  const view = viewOf("a|b");
  expect(runEditorCommand(view, "superscript")).toBe(false);
  expect(show(view)).toBe("a|b");
  view.destroy();
});

test("undo and redo report whether something was done", () => {
  const view = viewOf("|x");
  expect(runEditorCommand(view, "undo")).toBe(false);
  runEditorCommand(view, "bold");
  expect(view.state.doc.toString()).toBe("****x");
  expect(runEditorCommand(view, "undo")).toBe(true);
  expect(view.state.doc.toString()).toBe("x");
  expect(runEditorCommand(view, "redo")).toBe(true);
  expect(view.state.doc.toString()).toBe("****x");
  expect(runEditorCommand(view, "redo")).toBe(false);
  view.destroy();
});
