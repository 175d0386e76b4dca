// The preview's worker: the model of the note's preview runs here, away from
// the page's thread, so that parsing a long note never makes a key wait.

import { modelLoop, type FromModel, type ToModel } from "./modelLoop";
import { messageTask } from "./nextTask";

const scope = self as unknown as { postMessage(message: FromModel): void; onmessage: ((event: MessageEvent<ToModel>) => void) | null };
const loop = modelLoop((message) => scope.postMessage(message), messageTask());
scope.onmessage = (event) => loop.receive(event.data);
