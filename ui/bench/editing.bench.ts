// A keystroke in a 1 MB note, typed above all of its headings, in three
// places: a bare CodeMirror view (the same text, the Markdown language and an
// undo history, nothing else), the note editor alone, and the workspace with
// the outline open; then again with the note in conflict, the line diff open
// beside it. React runs its production build; each keystroke counts until the
// page has settled and the editor has laid out. The goal: the workspace at
// most twice the bare view. Before the timings, each group prints the medians
// of keystrokes taken in turn in every view, which a busy machine disturbs
// least.

import { bench, describe } from "vitest";
import { createElement, useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";
import { EditorView } from "@codemirror/view";
import { EditorState } from "@codemirror/state";
import { history } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { forceParsing } from "@codemirror/language";
import { MarkdownEditor } from "../src/editor/MarkdownEditor";
import { defaultShortcuts } from "../src/model/settings";
import { installBridge, type CommandHandler } from "../src/test/mockBridge";
import { App } from "../src/app/App";

/** About 1 MB of Markdown: a level-2 heading every 40 lines. */
function bigNote(): string {
  const lines: string[] = [];
  let size = 0;
  for (let k = 0; size < 1_000_000; k++) {
    const line = k % 40 === 0 ? `## Section ${k / 40}` : `line ${k}: a sentence of an ordinary note, long enough to wrap`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join("\n");
}

const body = bigNote();
const fileText = `# Big\n\n${body}\n`;
const account = {
  user: { id: "u1", email: "ann@example.com", displayName: "Ann", createdAt: "" },
  usage: { quota: 100, usedToday: 0, remaining: 100, reset: "" },
};
const options = { time: 2000 };

// The page environment recomputes an element's style from every style rule and
// every ancestor on each call, where a browser keeps it until the styles
// change; the editor asks for it on every layout pass, so without this the
// figures would mostly tell how deep each editor sits in the page.
const computedStyles = new WeakMap<Element, CSSStyleDeclaration>();
const computeStyle = window.getComputedStyle.bind(window);
window.getComputedStyle = (element: Element, pseudo?: string | null) => {
  if (pseudo) return computeStyle(element, pseudo);
  let style = computedStyles.get(element);
  if (!style) computedStyles.set(element, (style = computeStyle(element)));
  return style;
};

/** Lets React render, commit and run its effects, as the page does between two keystrokes. */
const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

async function until(what: string, check: () => boolean): Promise<void> {
  for (let i = 0; i < 500 && !check(); i++) await new Promise((resolve) => setTimeout(resolve, 10));
  if (!check()) throw new Error(`no ${what}`);
}

/**
 * Types one character at the start of the text, as a keystroke does, and
 * waits for the page; the editor's layout pass, which an animation frame
 * would run at some later point, runs before the keystroke counts as done.
 */
async function keystroke(view: EditorView): Promise<void> {
  view.dispatch({ changes: { from: 0, insert: "x" }, selection: { anchor: 1 }, userEvent: "input.type" });
  await settle();
  (view as unknown as { measure: () => void }).measure();
}

function host(): HTMLElement {
  const element = document.createElement("div");
  document.body.appendChild(element);
  return element;
}

function bareView(): EditorView {
  return new EditorView({ parent: host(), state: EditorState.create({ doc: body, extensions: [history(), markdown()] }) });
}

function viewIn(element: HTMLElement): EditorView {
  return EditorView.findFromDOM(element.querySelector(".cm-editor") as HTMLElement)!;
}

/** The note editor with nothing around it but a store that holds its text, as the workspace's session does. */
async function editorAlone(): Promise<EditorView> {
  let text = body;
  const listeners = new Set<() => void>();
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  };
  const onChange = (next: string) => {
    text = next;
    for (const listener of listeners) listener();
  };
  function Alone() {
    const value = useSyncExternalStore(subscribe, () => text);
    return createElement(MarkdownEditor, { documentKey: "alone", value, shortcuts: defaultShortcuts, onChange });
  }
  const element = host();
  createRoot(element).render(createElement(Alone));
  await until("editor", () => element.querySelector(".cm-editor") !== null);
  return viewIn(element);
}

interface Page {
  view: EditorView;
  element: HTMLElement;
  /** Another program changes the note; the next save meets the change and the conflict view opens. */
  enterConflict: () => Promise<void>;
}

/** The workspace on a vault whose one note is the big note, with the outline open. */
async function workspace(): Promise<Page> {
  localStorage.clear();
  localStorage.setItem("larkpen-settings", JSON.stringify({ language: "zh-CN" }));
  localStorage.setItem("larkpen-view-mode", "edit");
  const disk = { content: fileText, modifiedAt: 1 };
  const handlers: Record<string, CommandHandler> = {
    restore_skyfolio_session: () => account,
    restore_vault: () => ({ name: "Vault", path: "/bench/vault" }),
    list_notes: () => [{ path: "Big.md", title: "Big", updatedAt: 1, tags: [] }],
    list_entries: () => [{ path: "Big.md", name: "Big.md", isDirectory: false, updatedAt: disk.modifiedAt }],
    list_recovery_backups: () => [],
    read_note_snapshot: () => ({ ...disk }),
    save_recovery_backup: () => null,
    clear_recovery_backup: () => null,
    write_note_checked: (args) =>
      args.expectedModifiedAt === disk.modifiedAt
        ? { status: "saved", modifiedAt: disk.modifiedAt }
        : { status: "conflict", modifiedAt: disk.modifiedAt },
  };
  installBridge(handlers);
  const element = host();
  createRoot(element).render(createElement(App));
  await until("workspace", () => element.querySelector(".sidebar-section-toggle") !== null && element.textContent!.includes("Big.md"));
  const toggles = [...element.querySelectorAll<HTMLButtonElement>(".sidebar-section-toggle")];
  toggles.find((button) => button.textContent?.includes("大纲"))!.click();
  await until("outline", () => element.querySelectorAll(".sidebar-outline button").length > 400);
  const view = viewIn(element);
  const enterConflict = async () => {
    if (element.querySelector(".diff-panel")) return;
    Object.assign(disk, { content: fileText.replace("line 1:", "line 1 (changed outside):"), modifiedAt: 2 });
    await keystroke(view);
    await until("conflict view", () => element.querySelector(".diff-panel") !== null);
  };
  return { view, element, enterConflict };
}

/** Finishes the parse a new view does in the background, so it does not land in a keystroke's time. */
function parsed(views: EditorView[]): void {
  for (const view of views) forceParsing(view, view.state.doc.length, 60_000);
}

/** Keystrokes taken in turn in every view, so a busy machine slows all alike; prints the medians against the first. */
async function interleaved(what: string, views: Record<string, EditorView>, rounds = 150): Promise<void> {
  const entries = Object.entries(views);
  parsed(entries.map(([, view]) => view));
  const times = entries.map(() => [] as number[]);
  for (let round = 0; round < rounds; round++) {
    for (const [index, [, view]] of entries.entries()) {
      const start = performance.now();
      await keystroke(view);
      times[index]!.push(performance.now() - start);
    }
  }
  const medians = times.map((list) => list.sort((a, b) => a - b)[list.length >> 1]!);
  const figures = entries.map(([name], index) => `${name} ${medians[index]!.toFixed(2)} ms (${(medians[index]! / medians[0]!).toFixed(2)}x)`);
  console.log(`${what}, median keystroke: ${figures.join(", ")}`);
}

const bare = bareView();
const alone = editorAlone();
const page = workspace();

describe("a keystroke in a 1 MB note", async () => {
  const [editor, { view }] = await Promise.all([alone, page]);
  await interleaved("outline open", { "bare CodeMirror view": bare, "editor alone": editor, workspace: view });

  bench("bare CodeMirror view", () => keystroke(bare), options);
  bench("editor alone", () => keystroke(editor), options);
  bench("workspace, outline open", () => keystroke(view), options);
});

describe("a keystroke in a 1 MB note in conflict", () => {
  let entered = false;
  /** Runs before this group's tasks: the group above has finished with the page by then. */
  const setup = async () => {
    if (entered) return;
    entered = true;
    const { view, element, enterConflict } = await page;
    await enterConflict();
    await interleaved("in conflict", { "bare CodeMirror view": bare, workspace: view });
    const rows = element.querySelectorAll(".diff-row-pair").length;
    console.log(`in conflict: ${rows} of ${fileText.split("\n").length} rows of the line diff rendered`);
  };

  bench("bare CodeMirror view", () => keystroke(bare), { ...options, setup });
  bench("workspace, conflict view open", async () => keystroke((await page).view), { ...options, setup });
});
