import { insertWithSpacing } from "../../model/note";
import { deferred } from "../../test/mockBridge";
import { fakeMicrophone, FakeRecorder, refusal, type FakeMicrophone } from "../../test/fakeMedia";
import { VoiceInput, type VoiceApi, type VoiceWorkspace } from "./voiceInput";
import { voiceButtonLooks, voiceTexts, type VoiceState } from "./voiceState";

interface FakeWorkspace extends VoiceWorkspace {
  vault: string | null;
  /** Note bodies by path. */
  notes: Map<string, string>;
  /** Notes that take no insertion, with the reason. */
  refused: Map<string, string>;
  activePath: string;
  cursor: number | null;
  editorMounted: boolean;
  inserts: [number | null, string][];
  error: string;
}

function workspace(): FakeWorkspace {
  const ws: FakeWorkspace = {
    vault: "/vault",
    notes: new Map([
      ["a.md", "hello world"],
      ["b.md", "other"],
    ]),
    refused: new Map(),
    activePath: "a.md",
    cursor: 5,
    editorMounted: true,
    inserts: [],
    error: "",
    vaultPath: () => ws.vault,
    currentPath: () => ws.activePath,
    editor: () =>
      ws.editorMounted
        ? { captureInsertionPoint: () => ws.cursor, insertAt: (position, text) => ws.inserts.push([position, text]) }
        : null,
    trackInsertion: (path, position) => ({ path, position, release: () => {} }),
    insertionRefusal: (path) => ws.refused.get(path) ?? null,
    insertText: (path, position, text) => {
      const body = ws.notes.get(path);
      if (body === undefined) return "gone";
      const refusal = ws.insertionRefusal(path);
      if (refusal === null) ws.notes.set(path, insertWithSpacing(body, position, text));
      return refusal;
    },
    errorText: () => ws.error,
    showError: (text) => (ws.error = text),
    language: () => "en",
  };
  return ws;
}

let ws: FakeWorkspace;
let mic: FakeMicrophone;
let api: { transcribe: ReturnType<typeof vi.fn>; openMicrophoneSettings: ReturnType<typeof vi.fn> };
let voice: VoiceInput;
let states: VoiceState[];

function setup(answers?: Parameters<typeof fakeMicrophone>[0]) {
  ws = workspace();
  mic = fakeMicrophone(answers);
  api = { transcribe: vi.fn(async () => "voice"), openMicrophoneSettings: vi.fn(async () => null) };
  voice = new VoiceInput({ workspace: ws, api: api as unknown as VoiceApi, media: mic.media });
  states = [];
  voice.subscribe(() => states.push(voice.getState()));
}

/** A press and click of the button, waiting until the microphone request has been answered. */
async function click() {
  voice.press();
  voice.toggleVoiceInput();
  await vi.waitFor(() => expect(voice.getState()).not.toBe("requesting"));
}

async function recordAndStop(bytes = [1, 2, 3]) {
  await click();
  mic.recorder().deliver(bytes);
  voice.toggleVoiceInput();
  await vi.waitFor(() => expect(voice.getState()).toBe("idle"));
}

beforeEach(() => {
  FakeRecorder.supported = new Set(["audio/webm;codecs=opus", "audio/webm"]);
  setup();
});

test.each([
  ["idle", "语音输入", "语音输入", false, false],
  ["requesting", "语音输入", "语音输入", false, true],
  ["recording", "停止录音", "停止录音", true, false],
  ["transcribing", "正在转写…", "正在转写", false, true],
  ["denied", "重新获取麦克风权限", "重新获取麦克风权限", false, false],
] as const)("the button in %s", (state, tooltip, label, pressed, disabled) => {
  expect(voiceButtonLooks[state]).toEqual({ tooltip, label, pressed, disabled });
});

test("a recording goes idle → requesting → recording → transcribing → idle and lands at the cursor", async () => {
  await recordAndStop([7, 8]);
  expect(states).toEqual(["requesting", "recording", "transcribing", "idle"]);
  expect(mic.getUserMedia).toHaveBeenCalledWith({ audio: true, video: false });
  expect(mic.recorder().mimeType).toBe("audio/webm;codecs=opus");
  expect(mic.recorder().timeslice).toBe(250);
  const [audio, language] = api.transcribe.mock.calls[0]!;
  expect(audio.type).toBe("audio/webm;codecs=opus");
  expect([...new Uint8Array(await (audio as Blob).arrayBuffer())]).toEqual([7, 8]);
  expect(language).toBe("en");
  expect(ws.inserts).toEqual([[5, "voice"]]);
  expect(mic.trackStops).toHaveBeenCalledTimes(1);
});

test("the recorder takes the first supported type, or its own default when it supports none", async () => {
  FakeRecorder.supported = new Set(["audio/ogg;codecs=opus", "audio/mp4"]);
  await click();
  expect(mic.recorder().mimeType).toBe("audio/mp4");
  voice.toggleVoiceInput();
  FakeRecorder.supported = new Set();
  await click();
  expect(mic.recorder().mimeType).toBe("");
});

test("started from the keyboard, the text goes to the end", async () => {
  ws.cursor = null; // the button has the focus, not the editor
  voice.toggleVoiceInput();
  await vi.waitFor(() => expect(voice.getState()).toBe("recording"));
  mic.recorder().deliver([1]);
  voice.toggleVoiceInput();
  await vi.waitFor(() => expect(voice.getState()).toBe("idle"));
  expect(ws.inserts).toEqual([[null, "voice"]]);
});

test("refused twice: the first time a hint, the second time the settings open", async () => {
  setup([refusal("NotAllowedError")]);
  await click();
  expect(voice.getState()).toBe("denied");
  expect(ws.error).toBe(voiceTexts.deniedFirst);
  expect(mic.trackStops).not.toHaveBeenCalled();
  await click();
  expect(states).toEqual(["requesting", "denied", "requesting", "denied"]);
  expect(api.openMicrophoneSettings).toHaveBeenCalledTimes(1);
  expect(ws.error).toBe(voiceTexts.settingsOpened);
});

test("refused again when the settings cannot be opened", async () => {
  setup([refusal("NotAllowedError")]);
  api.openMicrophoneSettings.mockRejectedValue("无法打开麦克风隐私设置: x");
  await click();
  await click();
  expect(ws.error).toBe(voiceTexts.settingsFailed);
});

test("granted after a refusal, the old hint goes and other messages stay", async () => {
  setup([refusal("NotAllowedError"), "grant"]);
  await click();
  await click();
  expect(voice.getState()).toBe("recording");
  expect(ws.error).toBe("");
  voice.toggleVoiceInput();
  ws.error = "尚未选择 Vault";
  await click();
  expect(ws.error).toBe("尚未选择 Vault");
});

test.each([
  ["no microphone", refusal("NotFoundError"), voiceTexts.noDevice],
  ["no microphone, as the web view says it", refusal("OverconstrainedError"), voiceTexts.noDevice],
  ["another failure", new TypeError("boom"), "无法开始录音：TypeError: boom"],
])("%s: back to idle with its message", async (_, error, message) => {
  setup([error]);
  await click();
  expect(voice.getState()).toBe("idle");
  expect(ws.error).toBe(message);
});

test("a recorder that cannot start lets go of the microphone", async () => {
  FakeRecorder.supported = new Set(["audio/webm"]);
  const start = vi.spyOn(FakeRecorder.prototype, "start").mockImplementationOnce(() => {
    throw new DOMException("not now", "InvalidStateError");
  });
  await click();
  start.mockRestore();
  expect(voice.getState()).toBe("idle");
  expect(ws.error).toBe("无法开始录音：InvalidStateError: not now");
  expect(mic.trackStops).toHaveBeenCalledTimes(1);
});

test("a web view without recorder says so and does not change state", async () => {
  voice.setDeps({ media: () => ({ getUserMedia: mic.getUserMedia }) });
  voice.press();
  voice.toggleVoiceInput();
  expect(voice.getState()).toBe("idle");
  expect(states).toEqual([]);
  expect(ws.error).toBe(voiceTexts.unsupported);
  expect(mic.getUserMedia).not.toHaveBeenCalled();
});

test("an empty recording says so and sends nothing", async () => {
  await click();
  mic.recorder().deliver([]);
  voice.toggleVoiceInput();
  expect(voice.getState()).toBe("idle");
  expect(states).toEqual(["requesting", "recording", "idle"]);
  expect(ws.error).toBe(voiceTexts.empty);
  expect(api.transcribe).not.toHaveBeenCalled();
});

test("a recording stops by itself after 60 s and is transcribed", async () => {
  vi.useFakeTimers();
  try {
    voice.press();
    voice.toggleVoiceInput();
    await vi.advanceTimersByTimeAsync(0);
    expect(voice.getState()).toBe("recording");
    mic.recorder().deliver([1]);
    vi.advanceTimersByTime(59_999);
    expect(voice.getState()).toBe("recording");
    vi.advanceTimersByTime(1);
    expect(voice.getState()).toBe("transcribing");
  } finally {
    vi.useRealTimers();
  }
  await vi.waitFor(() => expect(voice.getState()).toBe("idle"));
  expect(ws.inserts).toEqual([[5, "voice"]]);
});

test("a failed transcription is reported behind its prefix", async () => {
  api.transcribe.mockRejectedValue("没有识别到文字");
  await recordAndStop();
  expect(ws.error).toBe("语音输入失败：没有识别到文字");
  expect(ws.inserts).toEqual([]);
});

describe("where a late transcription lands", () => {
  async function whileTranscribing(change: () => void) {
    const answer = deferred<string>();
    api.transcribe.mockReturnValue(answer.promise);
    await click();
    mic.recorder().deliver([1]);
    voice.toggleVoiceInput();
    change();
    answer.resolve("new");
    await vi.waitFor(() => expect(voice.getState()).toBe("idle"));
  }

  test("another note open now: into the note it began in, with spacing", async () => {
    await whileTranscribing(() => (ws.activePath = "b.md"));
    expect(ws.inserts).toEqual([]);
    expect(ws.notes.get("a.md")).toBe("hello new world");
    expect(ws.error).toBe("");
  });

  test("the preview shows: into the current note's content", async () => {
    await whileTranscribing(() => (ws.editorMounted = false));
    expect(ws.notes.get("a.md")).toBe("hello new world");
  });

  test.each([
    ["deleted", () => ws.notes.delete("a.md")],
    ["no longer taking insertions", () => ws.refused.set("a.md", "unread")],
    ["in another vault", () => (ws.vault = "/other")],
  ])("the note was %s: at the end of the current note, and the user is told", async (_, change) => {
    await whileTranscribing(() => {
      change();
      ws.activePath = "b.md";
    });
    expect(ws.inserts).toEqual([[null, "new"]]);
    expect(ws.error).toBe(voiceTexts.landedInCurrent);
  });

  test("the note it began in is current but refuses: the text is shown, never dropped", async () => {
    await whileTranscribing(() => ws.refused.set("a.md", "in conflict"));
    expect(ws.inserts).toEqual([]);
    expect(ws.notes.get("a.md")).toBe("hello world");
    expect(ws.error).toBe("转写文字未能插入（in conflict）：new");
  });

  test("closed meanwhile: nothing is inserted", async () => {
    await whileTranscribing(() => voice.close());
    expect(ws.inserts).toEqual([]);
    expect(ws.notes.get("a.md")).toBe("hello world");
  });
});

test("closing the workspace stops a running recording without sending it", async () => {
  await click();
  mic.recorder().deliver([1]);
  voice.close();
  expect(mic.recorder().state).toBe("inactive");
  expect(mic.trackStops).toHaveBeenCalledTimes(1);
  expect(api.transcribe).not.toHaveBeenCalled();
});

test("a microphone granted after the workspace closed is let go at once", async () => {
  const granted = deferred<MediaStream>();
  mic.getUserMedia.mockReturnValueOnce(granted.promise);
  voice.press();
  voice.toggleVoiceInput();
  voice.close();
  const stop = vi.fn();
  granted.resolve({ getTracks: () => [{ stop }] } as unknown as MediaStream);
  await vi.waitFor(() => expect(stop).toHaveBeenCalled());
  expect(FakeRecorder.instances).toEqual([]);
});

test("presses while requesting or transcribing are ignored", async () => {
  const answer = deferred<string>();
  api.transcribe.mockReturnValue(answer.promise);
  await click();
  mic.recorder().deliver([1]);
  voice.toggleVoiceInput();
  expect(voice.getState()).toBe("transcribing");
  voice.press();
  voice.toggleVoiceInput();
  expect(mic.getUserMedia).toHaveBeenCalledTimes(1);
  answer.resolve("x");
  await vi.waitFor(() => expect(voice.getState()).toBe("idle"));
});
