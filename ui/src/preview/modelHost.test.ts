// The worker a preview leaves to the next, and the model loop that drops its
// note when its preview goes.
import { createModelHost } from "./modelHost";
import { modelLoop, type FromModel, type ToModel } from "./modelLoop";
import { PreviewScreen, type ScreenHost } from "./previewScreen";

class FakeWorker {
  static made: FakeWorker[] = [];
  /** What every worker was told, in order. */
  static told: ToModel[] = [];
  posted: ToModel[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<FromModel>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(message: ToModel) {
    this.posted.push(message);
    FakeWorker.told.push(message);
  }
  terminate() {
    this.terminated = true;
  }
}

const events = () => ({ receive: vi.fn(), restarted: vi.fn(), failed: vi.fn() });

test("a preview that goes leaves its worker, its note dropped, to the next; a second one left meanwhile ends", () => {
  vi.stubGlobal("Worker", FakeWorker);
  try {
    const first = createModelHost(events());
    const second = createModelHost(events());
    expect(FakeWorker.made).toHaveLength(2);
    const [kept, ended] = FakeWorker.made;
    first.stop();
    expect(kept!.onmessage).toBeNull();
    expect(kept!.posted.at(-1)).toEqual({ type: "stop" });
    second.stop();
    expect(ended!.terminated).toBe(true);
    expect(kept!.terminated).toBe(false);

    const next = events();
    const third = createModelHost(next);
    expect(FakeWorker.made).toHaveLength(2);
    third.post({ type: "show", body: "# A", version: 1, note: 9 });
    expect(kept!.posted.at(-1)).toEqual({ type: "show", body: "# A", version: 1, note: 9 });
    kept!.onmessage!({ data: { note: 9, frame: {} } } as MessageEvent<FromModel>);
    expect(next.receive).toHaveBeenCalledTimes(1);
    third.stop();
  } finally {
    vi.unstubAllGlobals();
  }
});

test("the notes of two previews never share a serial, so a late frame of the one before is not taken for the next's", () => {
  vi.stubGlobal("Worker", FakeWorker);
  try {
    const host: ScreenHost = { inView: () => null, toggleTask: vi.fn(), commit: (notify) => notify(), settled: vi.fn() };
    const from = FakeWorker.told.length;
    for (const body of ["# A\n", "# B\n"]) {
      const screen = new PreviewScreen(host, vi.fn());
      screen.show("a.md", body);
      screen.stop();
    }
    const serials = FakeWorker.told.slice(from).flatMap((message) => (message.type === "show" ? [message.note] : []));
    expect(serials).toHaveLength(2);
    expect(serials[1]).not.toBe(serials[0]);
  } finally {
    vi.unstubAllGlobals();
  }
});

test("the model loop told to stop sends nothing more of its note and starts the next afresh", () => {
  vi.useFakeTimers();
  try {
    const posted: FromModel[] = [];
    const loop = modelLoop((message) => posted.push(message));
    loop.receive({ type: "show", body: Array.from({ length: 400 }, (_, i) => `Paragraph ${i}.`).join("\n\n"), version: 1, note: 1 });
    loop.receive({ type: "stop" });
    vi.runAllTimers();
    expect(posted).toEqual([]);
    loop.receive({ type: "show", body: "# B\n", version: 1, note: 2 });
    vi.runAllTimers();
    expect(posted.map((message) => message.note)).toEqual([2]);
    expect(posted[0]!.frame.settled).toBe(true);
  } finally {
    vi.useRealTimers();
  }
});
