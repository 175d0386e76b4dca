import { deferred, installBridge, type MockBridge } from "../test/mockBridge";
import type { AiRequest } from "../api/types";
import { streamAiResponse } from "./streamAiResponse";

const response = { id: "resp_1", output: [] };

/** A back end that sends the given messages on the channel and then answers null. */
function scriptedStream(messages: unknown[], answer: () => unknown = () => null): MockBridge {
  const scripted = installBridge({
    stream_ai_response: (args) => {
      for (const message of messages) scripted.send(args.onEvent, message);
      return answer();
    },
    cancel_ai_response: () => null,
  });
  return scripted;
}
let bridge: MockBridge;

function request(provider: string, payload: Record<string, unknown>): AiRequest {
  return { provider, baseUrl: "http://127.0.0.1:9/v1", payload };
}

describe("the request that goes out", () => {
  test.each([
    ["larkpen", { max_output_tokens: 4096 }, { max_output_tokens: 4096, workspaceMode: "desktop-local" }],
    ["larkpen", { max_output_tokens: 20000 }, { max_output_tokens: 16000, workspaceMode: "desktop-local" }],
    ["larkpen", {}, { max_output_tokens: 1800, workspaceMode: "desktop-local" }],
    ["larkpen", { max_output_tokens: 0 }, { max_output_tokens: 1800, workspaceMode: "desktop-local" }],
    ["larkpen", { max_output_tokens: "many" }, { max_output_tokens: 1800, workspaceMode: "desktop-local" }],
    ["openai", { max_output_tokens: 200000 }, { max_output_tokens: 200000 }],
    ["custom", { max_output_tokens: 0 }, { max_output_tokens: 0 }],
  ])("provider %s with %j sends %j", async (provider, extra, expected) => {
    bridge = scriptedStream([{ type: "started" }, { type: "completed", response }]);
    const payload = { model: "m", input: "hi", ...extra };
    await streamAiResponse(request(provider, payload));
    const [sent] = bridge.calls("stream_ai_response");
    expect(sent!.request).toEqual({ provider, baseUrl: "http://127.0.0.1:9/v1", payload: { model: "m", input: "hi", ...expected } });
    expect(payload).toEqual({ model: "m", input: "hi", ...extra });
  });

  test("each call has its own version-4 request id and a channel argument", async () => {
    bridge = scriptedStream([{ type: "completed", response }]);
    await streamAiResponse(request("custom", {}));
    await streamAiResponse(request("custom", {}));
    const [first, second] = bridge.calls("stream_ai_response");
    const v4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
    expect(first!.requestId).toMatch(v4);
    expect(second!.requestId).toMatch(v4);
    expect(first!.requestId).not.toBe(second!.requestId);
    expect(first!.onEvent).toMatch(/^__CHANNEL__:\d+$/);
  });
});

describe("the outcome", () => {
  test("deltas and reasoning reach their callbacks in order; the completed response is the answer", async () => {
    bridge = scriptedStream([
      { type: "started" },
      { type: "delta", text: "Hel" },
      { type: "thinking", text: "hmm" },
      { type: "delta", text: "lo" },
      { type: "completed", response },
    ]);
    const deltas: string[] = [];
    const thoughts: string[] = [];
    await expect(
      streamAiResponse(request("custom", {}), { onDelta: (t) => deltas.push(t), onThinking: (t) => thoughts.push(t) }),
    ).resolves.toBe(response);
    expect(deltas).toEqual(["Hel", "lo"]);
    expect(thoughts).toEqual(["hmm"]);
  });

  test("an error message followed by a normal answer fails with that message", async () => {
    bridge = scriptedStream([{ type: "started" }, { type: "completed", response }, { type: "error", message: "模型出错" }]);
    await expect(streamAiResponse(request("custom", {}))).rejects.toThrow(new Error("模型出错"));
  });

  test("a stream without a completed message fails, after passing on its deltas", async () => {
    bridge = scriptedStream([{ type: "started" }, { type: "delta", text: "part" }]);
    const deltas: string[] = [];
    await expect(streamAiResponse(request("custom", {}), { onDelta: (t) => deltas.push(t) })).rejects.toThrow(
      "AI 流结束但没有完整响应",
    );
    expect(deltas).toEqual(["part"]);
  });

  test("a failed command fails with its error string unchanged", async () => {
    const quota = '{"code":"quota_exceeded","message":"今日 AI 额度已用完","usage":null}';
    bridge = scriptedStream([{ type: "started" }], () => {
      throw quota;
    });
    await expect(streamAiResponse(request("larkpen", {}))).rejects.toBe(quota);
  });
});

describe("stopping", () => {
  test("a signal aborted before the call sends nothing and refreshes nothing", async () => {
    bridge = scriptedStream([]);
    const controller = new AbortController();
    controller.abort();
    const onUsageChange = vi.fn();
    const failure = await streamAiResponse(request("larkpen", {}), { signal: controller.signal, onUsageChange }).catch(
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(DOMException);
    expect(failure).toMatchObject({ name: "AbortError", message: "AI 请求已停止" });
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(onUsageChange).not.toHaveBeenCalled();
    expect(bridge.openChannels()).toEqual([]);
  });

  /** A stoppable call whose stream the test drives message by message. */
  async function heldCall() {
    const answer = deferred<null>();
    let channel: unknown;
    const held = installBridge({
      stream_ai_response: (args) => {
        channel = args.onEvent;
        return answer.promise;
      },
      cancel_ai_response: () => null,
    });
    const controller = new AbortController();
    const call = streamAiResponse(request("custom", {}), { signal: controller.signal });
    await vi.waitFor(() => expect(held.calls("stream_ai_response")).toHaveLength(1));
    return { bridge: held, answer, controller, call, send: (message: unknown) => held.send(channel, message) };
  }

  test("abort after started sends one cancel with the request id; the back end's stop text is the failure", async () => {
    const { bridge: held, answer, send, controller, call } = await heldCall();
    send({ type: "started" });
    controller.abort();
    const [{ requestId }] = held.calls("stream_ai_response") as [{ requestId: string }];
    expect(held.calls("cancel_ai_response")).toEqual([{ requestId }]);
    answer.reject("AI 请求已停止");
    await expect(call).rejects.toBe("AI 请求已停止");
    expect(held.calls("cancel_ai_response")).toHaveLength(1);
  });

  test("abort before started sends the cancel only when started arrives, and once", async () => {
    const { bridge: held, answer, send, controller, call } = await heldCall();
    controller.abort();
    expect(held.calls("cancel_ai_response")).toHaveLength(0);
    send({ type: "started" });
    expect(held.calls("cancel_ai_response")).toHaveLength(1);
    send({ type: "completed", response });
    answer.resolve(null);
    await expect(call).rejects.toMatchObject({ name: "AbortError", message: "AI 请求已停止" });
    expect(held.calls("cancel_ai_response")).toHaveLength(1);
  });

  test("a normal answer after an abort is the abort failure, even with a completed response", async () => {
    const { bridge: held, answer, send, controller, call } = await heldCall();
    send({ type: "started" });
    send({ type: "completed", response });
    controller.abort();
    answer.resolve(null);
    await expect(call).rejects.toMatchObject({ name: "AbortError" });
  });

  test("a failing cancel is ignored", async () => {
    const { bridge: held, answer, send, controller, call } = await heldCall();
    held.handlers.cancel_ai_response = () => {
      throw "AI 请求状态不可用";
    };
    send({ type: "started" });
    controller.abort();
    answer.resolve(null);
    await expect(call).rejects.toMatchObject({ name: "AbortError" });
  });
});

describe("the usage refresh", () => {
  const failing = () => {
    throw "AI 服务返回 500 Internal Server Error: boom";
  };
  test.each([
    ["larkpen", "a success", () => null, 1],
    ["larkpen", "a failure", failing, 1],
    ["openai", "a success", () => null, 0],
    ["custom", "a failure", failing, 0],
  ])("provider %s after %s: %i refresh", async (provider, _what, answer, refreshes) => {
    bridge = scriptedStream([{ type: "started" }, { type: "completed", response }], answer);
    const onUsageChange = vi.fn();
    await streamAiResponse(request(provider, {}), { onUsageChange }).catch(() => {});
    expect(onUsageChange).toHaveBeenCalledTimes(refreshes);
  });

  test("a stopped cloud request refreshes once, and a refresh that throws or rejects changes nothing", async () => {
    bridge = scriptedStream([{ type: "started" }], () => {
      throw "AI 请求已停止";
    });
    const throwing = vi.fn(() => {
      throw new Error("refresh broke");
    });
    await expect(streamAiResponse(request("larkpen", {}), { onUsageChange: throwing })).rejects.toBe("AI 请求已停止");
    expect(throwing).toHaveBeenCalledTimes(1);

    bridge = scriptedStream([{ type: "started" }, { type: "completed", response }]);
    const rejecting = vi.fn(() => Promise.reject(new Error("later")));
    await expect(streamAiResponse(request("larkpen", {}), { onUsageChange: rejecting })).resolves.toBe(response);
    expect(rejecting).toHaveBeenCalledTimes(1);
  });
});
