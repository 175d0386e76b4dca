// The page's one road for AI requests: one streamed request through the back
// end, its text and reasoning handed on as they arrive, a stop that sends
// exactly one cancel, and the final Responses-style response as the answer.

import { aiApi } from "../api/ai";
import type { AiRequest, AiStreamEvent } from "../api/types";

export interface AiStreamOptions {
  /** The caller's stop signal. */
  signal?: AbortSignal;
  /** Each piece of visible answer text, in order. */
  onDelta?: (text: string) => void;
  /** Each piece of reasoning text, in order. */
  onThinking?: (text: string) => void;
  /** Called once after every cloud request; its outcome is ignored. */
  onUsageChange?: () => unknown;
}

export const AI_STOPPED = "AI 请求已停止";
export const CLOUD_PROVIDER = "larkpen";

const HOSTED_TOKEN_LIMIT = 16000;
const HOSTED_TOKEN_DEFAULT = 1800;

/** The failure of a request that its caller stopped. */
export function abortFailure(): DOMException {
  return new DOMException(AI_STOPPED, "AbortError");
}

/** The cloud route's copy of a payload: "workspaceMode" set and the token count clamped. */
export function hostedPayload(payload: Record<string, unknown>): Record<string, unknown> {
  // Absent, zero and non-numbers all come out of Number() falsy.
  const tokens = Number(payload.max_output_tokens) || HOSTED_TOKEN_DEFAULT;
  return { ...payload, workspaceMode: "desktop-local", max_output_tokens: Math.min(HOSTED_TOKEN_LIMIT, tokens) };
}

function requestToSend(request: AiRequest): AiRequest {
  if (request.provider !== CLOUD_PROVIDER) return request;
  return { ...request, payload: hostedPayload(request.payload) };
}

function refreshUsageQuietly(onUsageChange: (() => unknown) | undefined): void {
  if (!onUsageChange) return;
  try {
    Promise.resolve(onUsageChange()).catch(() => {});
  } catch {
    // A failed refresh changes nothing here.
  }
}

/**
 * Sends one streamed AI request and answers with the final response object.
 * Fails with the back end's error string unchanged, with one of this
 * module's messages, or with an "AbortError" once the signal is aborted.
 */
export async function streamAiResponse(request: AiRequest, options: AiStreamOptions = {}): Promise<unknown> {
  const { signal, onDelta, onThinking, onUsageChange } = options;
  if (signal?.aborted) throw abortFailure();
  const outgoing = requestToSend(request);

  const requestId = crypto.randomUUID();
  let started = false;
  let cancelSent = false;
  let kept: { response: unknown } | undefined;
  let keptFailure: Error | undefined;

  // Sent only once the back end has registered the request, and only once.
  const cancel = () => {
    if (cancelSent) return;
    cancelSent = true;
    aiApi.cancel(requestId).catch(() => {});
  };

  const onEvent = (message: AiStreamEvent) => {
    switch (message.type) {
      case "started":
        started = true;
        if (signal?.aborted) cancel();
        break;
      case "delta":
        onDelta?.(message.text);
        break;
      case "thinking":
        onThinking?.(message.text);
        break;
      case "completed":
        kept = { response: message.response };
        break;
      default:
        keptFailure = new Error((message as { message?: unknown }).message as string);
    }
  };

  const onAbort = () => {
    if (started) cancel();
  };
  signal?.addEventListener("abort", onAbort, { once: true });

  try {
    await aiApi.stream(requestId, outgoing, onEvent);
    if (signal?.aborted) throw abortFailure();
    if (keptFailure) throw keptFailure;
    if (!kept) throw new Error("AI 流结束但没有完整响应");
    return kept.response;
  } finally {
    signal?.removeEventListener("abort", onAbort);
    if (outgoing.provider === CLOUD_PROVIDER) refreshUsageQuietly(onUsageChange);
  }
}
