// Where the page's preview model runs: in a worker, so that parsing a long
// note never holds up the page; in the page itself, in steps between tasks,
// where no worker can be made (the tests' page). A worker that fails is made
// anew with the note it had, a few times (its pieces are then numbered
// afresh, so the page starts the note's boxes again); after that the
// preview gives up on the page. A preview that goes leaves its worker to the
// next one: a worker made anew runs its code uncompiled for a while and
// compiles it meanwhile, which on a busy machine made filling a long note in
// much slower than the same worker's second note.

import { modelLoop, type FromModel, type ToModel } from "./modelLoop";

export interface ModelHost {
  post(message: ToModel): void;
  stop(): void;
}

/** How often a failed worker is made again for one page's preview. */
const RESTARTS = 3;

export interface ModelHostEvents {
  receive(message: FromModel): void;
  /** The worker failed and was made anew: the frames that follow start the note afresh. */
  restarted(why: string): void;
  /** The worker failed too often. */
  failed(why: string): void;
}

/** The worker of a preview that went, for the next one. */
let spare: Worker | null = null;

function takeWorker(): Worker {
  const worker = spare ?? new Worker(new URL("./preview.worker.ts", import.meta.url), { type: "module" });
  spare = null;
  return worker;
}

/** Keeps `worker` for the next preview, its note dropped; frames it sent meanwhile are of a note no later preview shows. */
function leaveWorker(worker: Worker): void {
  worker.onmessage = null;
  worker.onerror = null;
  worker.postMessage({ type: "stop" } satisfies ToModel);
  if (spare) worker.terminate();
  else spare = worker;
}

export function createModelHost(events: ModelHostEvents): ModelHost {
  const { receive } = events;
  if (typeof Worker === "undefined") {
    const loop = modelLoop(receive);
    return { post: (message) => loop.receive(message), stop: () => loop.stop() };
  }
  let worker: Worker | null = null;
  let restarts = 0;
  /** What a new worker needs to be told to carry on: the note's last body and view. */
  let show: ToModel | null = null;
  let view: ToModel | null = null;
  const start = () => {
    worker = takeWorker();
    worker.onmessage = (event: MessageEvent<FromModel>) => receive(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      worker?.terminate();
      worker = null;
      const why = event.message || "the preview's worker failed";
      if (restarts++ >= RESTARTS) {
        events.failed(why);
        return;
      }
      events.restarted(why);
      start();
      if (show) worker!.postMessage(show);
      if (view) worker!.postMessage(view);
    };
  };
  start();
  return {
    post(message) {
      if (message.type === "show") {
        if (show?.type === "show" && show.note !== message.note) view = null;
        show = message;
      } else if (message.type === "view") {
        view = message;
      }
      worker?.postMessage(message);
    },
    stop() {
      if (worker) leaveWorker(worker);
      worker = null;
    },
  };
}
