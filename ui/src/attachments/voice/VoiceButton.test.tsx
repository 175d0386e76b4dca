import { useRef, useState } from "react";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { MarkdownEditor, type MarkdownEditorHandle } from "../../editor/MarkdownEditor";
import { editorViewStates } from "../../editor/viewStates";
import type { NoteDocument } from "../../model/note";
import { defaultShortcuts } from "../../model/settings";
import { deferred, installBridge, type MockBridge } from "../../test/mockBridge";
import { fakeMicrophone, refusal, type FakeMicrophone } from "../../test/fakeMedia";
import { useVoiceInput } from "./useVoiceInput";
import { VoiceButton } from "./VoiceButton";

let bridge: MockBridge;
let mic: FakeMicrophone;
let transcript: ReturnType<typeof deferred<string>>;

beforeAll(() => {
  // jsdom lays nothing out; the editor measures text ranges after each change.
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

beforeEach(() => {
  editorViewStates.clear();
  transcript = deferred<string>();
  bridge = installBridge({
    transcribe_voice: () => transcript.promise,
    open_microphone_settings: () => null,
  });
});

function Workspace({ initialContent }: { initialContent: string }) {
  const [note, setNote] = useState<NoteDocument>({ path: "a.md", title: "a", kind: "note", updatedAt: 0, tags: [], content: initialContent });
  const [error, setError] = useState("");
  const editor = useRef<MarkdownEditorHandle>(null);
  const editContent = (content: string) => setNote((current) => ({ ...current, content }));
  const voice = useVoiceInput({
    media: mic.media,
    workspace: {
      vaultPath: () => "/vault",
      currentNote: () => note,
      findNote: (path) => (path === note.path ? note : undefined),
      editor: () => editor.current,
      editContent,
      replaceNote: setNote,
      scheduleSave: () => {},
      errorText: () => error,
      showError: setError,
      language: () => "zh-CN",
    },
  });
  return (
    <>
      <VoiceButton state={voice.state} onPress={voice.press} onToggle={voice.toggleVoiceInput} />
      <output data-testid="error">{error}</output>
      <MarkdownEditor ref={editor} documentKey="/vault:a.md" value={note.content} shortcuts={defaultShortcuts} onChange={editContent} />
    </>
  );
}

const button = () => screen.getByRole("button");
const view = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;
const text = () => view().state.doc.toString();

async function waitForState(state: string) {
  await waitFor(() => expect(button()).toHaveAttribute("data-state", state));
}

test("pressed with the pointer while the editor has the cursor mid-word: the text goes there, spaced", async () => {
  mic = fakeMicrophone();
  render(<Workspace initialContent="helloworld" />);
  expect(button()).toHaveClass("voice-button", "idle");
  expect(button()).toHaveAttribute("title", "语音输入");
  act(() => {
    view().focus();
    view().dispatch({ selection: { anchor: 5 } });
  });
  fireEvent.pointerDown(button());
  fireEvent.click(button());
  await waitForState("recording");
  expect(button()).toHaveAccessibleName("停止录音");
  expect(button()).toHaveAttribute("aria-pressed", "true");
  act(() => mic.recorder().deliver([1, 2]));
  fireEvent.click(button());
  await waitForState("transcribing");
  expect(button()).toBeDisabled();
  expect(button()).toHaveAccessibleName("正在转写");
  await waitFor(() =>
    expect(bridge.calls("transcribe_voice")).toEqual([{ audio: [1, 2], mimeType: "audio/webm;codecs=opus", language: "zh-CN" }]),
  );
  await act(async () => transcript.resolve("big"));
  await waitForState("idle");
  expect(text()).toBe("hello big world");
});

test("started from the keyboard: the text is appended at the end", async () => {
  mic = fakeMicrophone();
  render(<Workspace initialContent="Notes" />);
  button().focus();
  fireEvent.keyDown(button(), { key: "Enter" });
  fireEvent.click(button());
  await waitForState("recording");
  act(() => mic.recorder().deliver([1]));
  fireEvent.keyDown(button(), { key: "Enter" });
  fireEvent.click(button());
  await act(async () => transcript.resolve("end"));
  await waitForState("idle");
  expect(text()).toBe("Notes end");
});

test("a refusal shows the denied state, and the next press asks again", async () => {
  mic = fakeMicrophone([refusal("NotAllowedError")]);
  render(<Workspace initialContent="" />);
  fireEvent.pointerDown(button());
  fireEvent.click(button());
  await waitForState("denied");
  expect(button()).toHaveClass("denied");
  expect(button()).toHaveAccessibleName("重新获取麦克风权限");
  expect(screen.getByTestId("error")).toHaveTextContent("无法使用麦克风，点击麦克风按钮重新授权");
  fireEvent.pointerDown(button());
  fireEvent.click(button());
  await waitFor(() => expect(bridge.calls("open_microphone_settings")).toHaveLength(1));
  await waitFor(() => expect(screen.getByTestId("error")).toHaveTextContent("系统仍拒绝麦克风权限，已打开麦克风隐私设置"));
});

test("unmounting the workspace lets go of the microphone", async () => {
  mic = fakeMicrophone();
  const { unmount } = render(<Workspace initialContent="" />);
  fireEvent.click(button());
  await waitForState("recording");
  unmount();
  expect(mic.trackStops).toHaveBeenCalled();
  expect(bridge.calls("transcribe_voice")).toEqual([]);
});
