// The AI facade: a streamed request, whose events come over a channel of its
// own before its answer, and the cancel of a running one. The page sends
// every AI request streamed, never the single request.

import { Channel, invoke } from "./bridge";
import type { AiRequest, AiStreamEvent } from "./types";

export const aiApi = {
  /** Each event reaches `onEvent` in order, every one before the answer. */
  async stream(requestId: string, request: AiRequest, onEvent: (event: AiStreamEvent) => void): Promise<null> {
    return invoke("stream_ai_response", { requestId, request, onEvent: new Channel<AiStreamEvent>(onEvent) });
  },
  cancel: (requestId: string): Promise<null> => invoke("cancel_ai_response", { requestId }),
};
