// Runs a note's preview model (./previewModel) in steps, each a task of its
// own so that new messages (a new body, where the view is) come in between,
// and hands its frames on: at once when they hold what the page shows,
// otherwise a few times a second. The worker runs it (./preview.worker), and
// so does the page where no worker can be made.

import { timerTask, type NextTask } from "./nextTask";
import { PreviewModel, type Frame } from "./previewModel";

/** What the page tells the model. */
export type ToModel =
  | { type: "show"; body: string; version: number; note: number }
  | { type: "view"; first: number; last: number }
  | { type: "busy"; busy: boolean }
  /** The page's preview went: the note is dropped, and the loop waits for another. */
  | { type: "stop" };

/** What the model tells the page: a frame of the note with the given serial. */
export interface FromModel {
  note: number;
  frame: Frame;
}

/** How long one run of steps goes on before new messages are let in, in milliseconds. */
const RUN_MS = 10;
/** Frames of pieces away from the view go at most this often, in milliseconds: each costs the page a layout. */
const FAR_FRAME_MS = 60;

export interface ModelLoop {
  receive(message: ToModel): void;
  stop(): void;
}

export function modelLoop(post: (message: FromModel) => void, nextTask: NextTask = timerTask): ModelLoop {
  let model: PreviewModel | null = null;
  let note = -1;
  let busy = false;
  let cancel: (() => void) | null = null;
  let postedAt = 0;

  const schedule = () => {
    cancel ??= nextTask(run);
  };
  const hand = () => {
    const frame = model?.takeFrame();
    if (frame) post({ note, frame });
    postedAt = performance.now();
  };
  function run(): void {
    cancel = null;
    if (!model) return;
    const until = performance.now() + RUN_MS;
    let more = true;
    while (more && performance.now() < until) more = model.step();
    if (!more || model.viewChanged || performance.now() - postedAt >= FAR_FRAME_MS) hand();
    if (more) schedule();
  }
  const stop = () => {
    cancel?.();
    cancel = null;
    model = null;
    note = -1;
    busy = false;
  };
  return {
    receive(message) {
      if (message.type === "stop") return stop();
      if (message.type === "show") {
        if (message.note !== note) {
          // Pieces of another note are numbered afresh: the view the page told of was of the note before.
          note = message.note;
          model = new PreviewModel();
        }
        model!.show(message.body, message.version);
      } else if (message.type === "view") {
        model?.setView(message.first, message.last);
      } else {
        busy = message.busy;
      }
      model?.setBusy(busy);
      schedule();
    },
    stop,
  };
}
