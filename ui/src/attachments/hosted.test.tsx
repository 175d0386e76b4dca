// Attachments and voice input as the workspace hosts them: the attachments
// tab, the toolbar's insert-image and microphone buttons, and files dropped
// onto the editor, against the real page with a vault of two notes.

import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import type { AttachmentInfo } from "../api/types";
import { App } from "../app/App";
import { editorViewStates } from "../editor/viewStates";
import { fakeMicrophone, FakeRecorder, refusal, type FakeMicrophone } from "../test/fakeMedia";
import { deferred, installBridge, type MockBridge } from "../test/mockBridge";

const account = {
  user: { id: "u1", email: "ann@example.com", displayName: "Ann", createdAt: "" },
  usage: { quota: 100, usedToday: 3, remaining: 97, reset: "" },
};
const isImage = (name: string) => /\.(png|jpe?g)$/i.test(name);
const info = (name: string, size = 3): AttachmentInfo => ({ name, size, isImage: isImage(name) });

let bridge: MockBridge;
let disk: Record<string, string>;
let stored: AttachmentInfo[];
let mic: FakeMicrophone;

beforeAll(() => {
  // jsdom lays nothing out; the editor measures text ranges after each change.
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

beforeEach(() => {
  editorViewStates.clear();
  localStorage.setItem("larkpen-recent:/v", JSON.stringify(["Plans.md", "Ideas.md"]));
  localStorage.setItem("larkpen-settings", JSON.stringify({ language: "en", autosaveDelay: 100 }));
  localStorage.setItem("larkpen-right-tab", "attachments");
  localStorage.setItem("larkpen-view-mode", "edit");
  localStorage.setItem("larkpen-right-open", "true");
  disk = { "Plans.md": "# Plans\n\nshipit", "Ideas.md": "# Ideas\n\nmore" };
  stored = [info("chart.png", 2048)];
  bridge = installBridge({
    restore_skyfolio_session: () => account,
    restore_vault: () => ({ name: "Vault", path: "/v" }),
    list_notes: () => Object.keys(disk).map((path) => ({ path, title: path.slice(0, -3), updatedAt: 5, tags: [] })),
    list_entries: () => [],
    list_recovery_backups: () => [],
    read_note_snapshot: (args) => ({ content: disk[String(args.path)], modifiedAt: 5 }),
    save_recovery_backup: () => null,
    clear_recovery_backup: () => null,
    write_note_checked: (args) => {
      disk[String(args.path)] = String(args.content);
      return { status: "saved", modifiedAt: 6 };
    },
    list_attachments: () => [...stored],
    import_attachment: (args) => {
      const item = info(String(args.sourcePath).split("/").pop()!);
      stored.push(item);
      return item;
    },
    save_attachment_bytes: (args) => {
      const item = info(String(args.name), (args.data as number[]).length);
      stored.push(item);
      return item;
    },
    delete_attachment: (args) => {
      stored = stored.filter((item) => item.name !== args.name);
      return null;
    },
    rename_note_from_title: (args) => {
      const path = `${String(args.title)}.md`;
      disk[path] = disk[String(args.path)]!;
      delete disk[String(args.path)];
      return path;
    },
    transcribe_voice: () => "big",
    open_microphone_settings: () => null,
  });
  mic = fakeMicrophone();
  Object.defineProperty(navigator, "mediaDevices", { value: { getUserMedia: mic.getUserMedia }, configurable: true });
  vi.stubGlobal("MediaRecorder", FakeRecorder);
});

afterEach(() => vi.unstubAllGlobals());

async function renderVault() {
  render(<App />);
  // The first render of a run also loads the page's modules, which can take long on a busy machine.
  await waitFor(() => expect(document.querySelector(".statusbar-path")).toHaveTextContent("Plans.md"));
  await act(async () => {});
}

const view = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;
const text = () => view().state.doc.toString();
const errorField = () => document.querySelector(".vault-error")?.textContent ?? "";
const placeCursor = (at: number) =>
  act(() => {
    view().focus();
    view().dispatch({ selection: { anchor: at } });
  });
/** Opens the note through the left rail's recent rows (the explorer lists it too). */
async function openNote(title: string) {
  const recent = document.querySelector<HTMLElement>(".sidebar-collapsible")!;
  if (!within(recent).queryByRole("button", { name: new RegExp(`^${title}`) })) {
    fireEvent.click(recent.querySelector(".sidebar-section-toggle")!);
  }
  await act(async () => fireEvent.click(within(recent).getByRole("button", { name: new RegExp(`^${title}`) })));
}
const saved = (path: string) => waitFor(() => expect(disk[path]).toContain(text()));

function drop(files: File[]) {
  const event = new Event("drop", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: { files } });
  return act(async () => void view().contentDOM.dispatchEvent(event));
}

describe("the attachments tab", () => {
  test("lists the current note's files and follows the note", async () => {
    await renderVault();
    const panel = within(screen.getByRole("tabpanel"));
    await panel.findByText("chart.png");
    expect(panel.getByText("1 个文件")).toBeInTheDocument();
    expect(bridge.calls("list_attachments").at(-1)).toEqual({ notePath: "Plans.md" });
    stored = [];
    await openNote("Ideas");
    await panel.findByText("暂无附件");
    expect(bridge.calls("list_attachments").at(-1)).toEqual({ notePath: "Ideas.md" });
  });

  test("inserting from the preview shows the editor and puts the embed at the cursor", async () => {
    localStorage.setItem("larkpen-view-mode", "preview");
    await renderVault();
    await act(async () => fireEvent.click(await screen.findByTitle("插入到笔记")));
    await waitFor(() => expect(text()).toBe("![[chart.png]]shipit"));
    await saved("Plans.md");
  });

  test("the toolbar's insert-image button uploads the picked files and references both at the cursor", async () => {
    bridge.handlers["plugin:dialog|open"] = () => ["/home/ann/a.png", "/home/ann/report.pdf"];
    await renderVault();
    placeCursor(4);
    fireEvent.click(screen.getByRole("button", { name: "插入" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "插入图片" })));
    await waitFor(() => expect(text()).toBe("ship![[a.png]][report.pdf](./report.pdf)it"));
    expect(within(screen.getByRole("tabpanel")).getByText("3 个文件")).toBeInTheDocument();
    await saved("Plans.md");
  });

  test("files dropped onto the editor are stored and referenced at the cursor", async () => {
    await renderVault();
    placeCursor(4);
    await drop([new File(["12"], "one.png", { type: "image/png" }), new File(["345"], "", { type: "text/csv" })]);
    await waitFor(() => expect(text()).toBe("ship![[one.png]][Dropped file 2.csv](./Dropped file 2.csv)it"));
    expect(bridge.calls("save_attachment_bytes").map((args) => [args.name, args.data])).toEqual([
      ["one.png", [49, 50]],
      ["Dropped file 2.csv", [51, 52, 53]],
    ]);
    await saved("Plans.md");
  });

  test("deleting a referenced file warns first, then the list reloads", async () => {
    disk["Plans.md"] = "# Plans\n\n![[chart.png]]";
    await renderVault();
    await act(async () => fireEvent.click(await screen.findByTitle("删除附件")));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog).toHaveTextContent("附件“chart.png”仍被当前笔记引用，删除后引用将失效。");
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "删除" })));
    await within(screen.getByRole("tabpanel")).findByText("暂无附件");
    expect(bridge.calls("delete_attachment")).toEqual([{ notePath: "Plans.md", name: "chart.png" }]);
  });

  test("a note whose text could not be read takes no file: nothing is stored, the user is told", async () => {
    bridge.handlers.read_note_snapshot = () => Promise.reject("读取失败");
    await renderVault();
    await drop([new File(["1"], "one.png", { type: "image/png" })]);
    expect(bridge.calls("save_attachment_bytes")).toEqual([]);
    expect(errorField()).toBe("笔记内容尚未读取，不能插入内容");
  });
});

describe("the microphone button", () => {
  const button = () => document.querySelector(".voice-button") as HTMLButtonElement;
  const waitForState = (state: string) => waitFor(() => expect(button()).toHaveAttribute("data-state", state));

  /** Starts a recording with the cursor after "ship", delivers audio and stops it; the transcript is held. */
  async function recordAtShip() {
    const transcript = deferred<string>();
    bridge.handlers.transcribe_voice = () => transcript.promise;
    await renderVault();
    placeCursor(4);
    fireEvent.pointerDown(button());
    fireEvent.click(button());
    await waitForState("recording");
    act(() => mic.recorder().deliver([1]));
    return transcript;
  }
  const typeAtStart = (typed: string) =>
    act(() => view().dispatch({ changes: { from: 0, insert: typed }, userEvent: "input.type" }));

  test("comes first in the pinned group; a pointer press mid-word puts the transcript there, spaced, and saves it", async () => {
    await renderVault();
    expect(document.querySelector(".toolbar-pinned")!.firstElementChild).toBe(button());
    placeCursor(4);
    fireEvent.pointerDown(button());
    fireEvent.click(button());
    await waitForState("recording");
    act(() => mic.recorder().deliver([1, 2]));
    fireEvent.click(button());
    await waitForState("idle");
    expect(bridge.calls("transcribe_voice")).toEqual([{ audio: [1, 2], mimeType: "audio/webm;codecs=opus", language: "en" }]);
    expect(text()).toBe("ship big it");
    await saved("Plans.md");
  });

  test("started from the keyboard, the transcript goes to the end", async () => {
    await renderVault();
    fireEvent.keyDown(button(), { key: "Enter" });
    fireEvent.click(button());
    await waitForState("recording");
    act(() => mic.recorder().deliver([1]));
    fireEvent.click(button());
    await waitForState("idle");
    expect(text()).toBe("shipit big");
    await saved("Plans.md");
  });

  test("a transcript that arrives after the user moved to another note lands in the note it began in, on disk", async () => {
    const transcript = await recordAtShip();
    fireEvent.click(button());
    await openNote("Ideas");
    await waitFor(() => expect(text()).toBe("more"));
    await act(async () => transcript.resolve("late"));
    await waitForState("idle");
    expect(text()).toBe("more");
    await waitFor(() => expect(disk["Plans.md"]).toBe("# Plans\n\nship late it\n"));
    expect(errorField()).toBe("");
  });

  test("typing before the cursor's place while recording moves the place along with its text", async () => {
    const transcript = await recordAtShip();
    await typeAtStart("NEW ");
    fireEvent.click(button());
    await act(async () => transcript.resolve("big"));
    await waitForState("idle");
    expect(text()).toBe("NEW ship big it");
    await saved("Plans.md");
  });

  test("the place follows typing done before a visit to another note and back", async () => {
    const transcript = await recordAtShip();
    await typeAtStart("NEW ");
    fireEvent.click(button());
    await saved("Plans.md");
    await openNote("Ideas");
    await waitFor(() => expect(text()).toBe("more"));
    await openNote("Plans");
    await waitFor(() => expect(text()).toBe("NEW shipit"));
    await act(async () => transcript.resolve("big"));
    await waitForState("idle");
    expect(text()).toBe("NEW ship big it");
    // Its save must land here, not in the next test's vault.
    await saved("Plans.md");
  });

  test("a note renamed by its title while transcribing takes the transcript under its new name", async () => {
    const transcript = await recordAtShip();
    fireEvent.click(button());
    const title = document.querySelector(".title-input") as HTMLInputElement;
    fireEvent.change(title, { target: { value: "Better" } });
    fireEvent.blur(title);
    await waitFor(() => expect(document.querySelector(".statusbar-path")).toHaveTextContent("Better.md"));
    await act(async () => transcript.resolve("late"));
    await waitForState("idle");
    expect(text()).toBe("ship late it");
    await waitFor(() => expect(disk["Better.md"]).toBe("# Better\n\nship late it\n"));
    expect(disk["Plans.md"]).toBeUndefined();
    expect(errorField()).toBe("");
  });

  test("refused twice: a hint, then the system's settings open", async () => {
    mic = fakeMicrophone([refusal("NotAllowedError")]);
    Object.defineProperty(navigator, "mediaDevices", { value: { getUserMedia: mic.getUserMedia }, configurable: true });
    await renderVault();
    fireEvent.click(button());
    await waitForState("denied");
    expect(button()).toHaveAccessibleName("重新获取麦克风权限");
    expect(errorField()).toBe("无法使用麦克风，点击麦克风按钮重新授权");
    fireEvent.click(button());
    await waitFor(() => expect(errorField()).toBe("系统仍拒绝麦克风权限，已打开麦克风隐私设置"));
    expect(bridge.calls("open_microphone_settings")).toHaveLength(1);
  });
});
