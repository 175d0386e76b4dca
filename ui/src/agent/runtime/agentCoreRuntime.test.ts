import { Runner, type ModelRequest } from "@openai/agents-core";
import { installBridge, type MockBridge } from "../../test/mockBridge";
import { AgentRunCancelledError, runDesktopAgent, verifyAgentCoreRuntime } from "./agentCoreRuntime";
import * as runtimeModule from "./agentCoreRuntime";
import { DesktopModelProvider, DesktopResponsesModel, LocalEchoModel, responsesPayload } from "./models";
import type { ApprovedWrite } from "../../vault-session";
import type { AgentApprovalRequest, AgentRuntimeConfig, WriteApproval } from "./types";

const config: AgentRuntimeConfig = { provider: "custom", baseUrl: "http://127.0.0.1:4010/v1", model: "standin-model", maxOutputTokens: 900 };
const REJECTED = "用户取消了这次笔记写入。";
const TOOL_ERROR = "An error occurred while running the tool. Please try again. Error: ";

type Payload = { input: { type: string; call_id?: string; output?: string; arguments?: string; name?: string }[] } & Record<string, unknown>;

const say = (text: string) => ({ id: "resp_say", output: [{ type: "message", id: "msg_1", status: "completed", content: [{ type: "output_text", text }] }] });
let calls = 0;
const callTool = (name: string, args: object) => {
  calls += 1;
  return { id: `resp_${calls}`, output: [{ type: "function_call", id: `fc_${calls}`, call_id: `call_${calls}`, name, arguments: JSON.stringify(args) }] };
};

/**
 * A model endpoint that answers each call with the next scripted response
 * (or what a function makes of the payload), over a vault held in memory;
 * the config's writer records the approved writes it is handed.
 */
function scriptedModel(replies: (unknown | ((payload: Payload) => unknown))[], files: Record<string, string> = {}) {
  const payloads: Payload[] = [];
  const bridge: MockBridge = installBridge({
    stream_ai_response: (args) => {
      const payload = (args.request as { payload: Payload }).payload;
      payloads.push(structuredClone(payload));
      const next = replies.shift();
      const response = typeof next === "function" ? next(payload) : next;
      bridge.send(args.onEvent, { type: "started" });
      bridge.send(args.onEvent, { type: "completed", response });
      return null;
    },
    list_entries: () =>
      Object.keys(files).map((path) => ({ path, name: path.split("/").pop(), isDirectory: false, updatedAt: 0 })),
    read_note: (args) => {
      const text = files[args.path as string];
      if (text === undefined) throw "笔记不存在";
      return text;
    },
    search_notes: () => [],
  });
  const writes: ApprovedWrite[] = [];
  const writeNote = vi.fn(async (write: ApprovedWrite) => {
    writes.push(write);
    files[write.path] = write.content;
    return write.path;
  });
  /** The output the model received for the call with that id. */
  const toolOutput = (payload: Payload, callId: string) => {
    const output = payload.input.find((item) => item.type === "function_call_output" && item.call_id === callId)?.output;
    return output === undefined ? undefined : (JSON.parse(output) as { text: string }).text;
  };
  return { bridge, payloads, files, toolOutput, writes, config: { ...config, writeNote } };
}

const never = async (): Promise<WriteApproval> => {
  throw new Error("no approval expected");
};

describe("the module", () => {
  test("exports exactly the four names", () => {
    expect(Object.keys(runtimeModule).sort()).toEqual([
      "AgentRunCancelledError",
      "createDesktopAgentRuntime",
      "runDesktopAgent",
      "verifyAgentCoreRuntime",
    ]);
    expect(new AgentRunCancelledError()).toMatchObject({ name: "AgentRunCancelledError", message: "Agent run cancelled" });
  });

  test("the self-test answers with no vault, key or account, and makes no call", async () => {
    delete window.__larkpen;
    await expect(verifyAgentCoreRuntime()).resolves.toBe("Agent Core runtime ready.");
  });

  test("the echo model answers without any command and refreshes nothing", async () => {
    const { bridge } = scriptedModel([]);
    const onUsageChange = vi.fn();
    await expect(runDesktopAgent({ ...config, model: "local-echo", onUsageChange }, "hi", never)).resolves.toBe(
      "Agent Core runtime ready.",
    );
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(onUsageChange).not.toHaveBeenCalled();
  });
});

describe("the models", () => {
  test("the provider picks the echo model, the desktop model, or fails without a config", () => {
    const provider = new DesktopModelProvider(config);
    expect(provider.getModel("")).toBeInstanceOf(LocalEchoModel);
    expect(provider.getModel("local-echo")).toBe(provider.getModel(""));
    expect(provider.getModel("gpt-x")).toBeInstanceOf(DesktopResponsesModel);
    expect(() => new DesktopModelProvider().getModel("gpt-x")).toThrow("Model transport is not configured for gpt-x");
    expect(() => new DesktopResponsesModel(config).getStreamedResponse()).toThrow("Streaming transport is not implemented yet.");
    expect(() => new LocalEchoModel().getStreamedResponse()).toThrow("Streaming requires a configured model transport.");
  });

  const request = (tools: ModelRequest["tools"]): ModelRequest => ({
    systemInstructions: "Be brief.",
    input: "hi",
    modelSettings: { temperature: 0.3, toolChoice: "required" },
    tools,
    outputType: "text",
    handoffs: [],
    tracing: false,
    previousResponseId: "resp_old",
  });

  test("the payload has its six members in order and only function tools", () => {
    const fn = { type: "function", name: "read_note", description: "d", parameters: { type: "object" }, strict: true } as const;
    const payload = responsesPayload(config, request([fn, { type: "hosted_tool", name: "web_search" }] as ModelRequest["tools"]));
    expect(Object.keys(payload)).toEqual(["model", "input", "instructions", "tools", "max_output_tokens", "store"]);
    expect(payload).toEqual({
      model: "standin-model",
      input: "hi",
      instructions: "Be brief.",
      tools: [{ type: "function", name: "read_note", description: "d", parameters: { type: "object" }, strict: true }],
      max_output_tokens: 900,
      store: false,
    });
  });

  test.each([
    [{ input_tokens: 12, output_tokens: "30", total_tokens: 42 }, [12, 30, 42]],
    [{ input_tokens: "many" }, [0, 0, 0]],
    ["not an object", [0, 0, 0]],
  ])("usage %j counts as %j, with one request", async (usage, [input, output, total]) => {
    const response = { id: "resp_9", usage, output: [] };
    scriptedModel([response]);
    const answer = await new DesktopResponsesModel(config).getResponse(request([]));
    expect(answer.responseId).toBe("resp_9");
    expect(answer.providerData).toEqual(response);
    expect(answer.usage).toMatchObject({ requests: 1, inputTokens: input, outputTokens: output, totalTokens: total });
  });

  test("a response without an output array fails the model call", async () => {
    scriptedModel([{ id: 5 }]);
    await expect(new DesktopResponsesModel(config).getResponse(request([]))).rejects.toThrow(
      "AI response did not contain an output array.",
    );
  });
});

describe("a request", () => {
  test("reads a note and answers; the first call sends one user message, the second the history", async () => {
    const { payloads, toolOutput } = scriptedModel([callTool("read_note", { path: " notes\\a.md " }), say("摘要")], {
      "notes/a.md": "正文",
    });
    await expect(runDesktopAgent(config, "总结", never)).resolves.toBe("摘要");
    expect(payloads[0]!.input).toEqual([{ type: "message", role: "user", content: "总结" }]);
    expect(payloads[0]!.instructions).toBe(
      "Help with the active Obsidian Vault. Use read-only tools when useful. Never write without explicit approval.",
    );
    expect((payloads[0]!.tools as { name: string }[]).map((tool) => tool.name)).toEqual([
      "read_note",
      "search_notes",
      "list_files",
      "write_note",
    ]);
    expect(payloads[1]!.input.map((item) => item.type)).toEqual(["message", "function_call", "function_call_output"]);
    expect(JSON.parse(toolOutput(payloads[1]!, `call_${calls}`)!)).toEqual({
      status: "completed",
      tool: "read_note",
      output: { path: "notes/a.md", content: "正文" },
    });
  });

  test("a read of a note writes its pending edit first, so the agent sees the last typing", async () => {
    const model = scriptedModel([callTool("read_note", { path: "a.md" }), say("ok")], { "a.md": "saved" });
    const flushNote = vi.fn(async (path: string) => {
      model.files[path] = "saved and typed";
    });
    await runDesktopAgent({ ...model.config, flushNote }, "read", never);
    expect(flushNote).toHaveBeenCalledWith("a.md");
    expect(JSON.parse(model.toolOutput(model.payloads[1]!, `call_${calls}`)!).output.content).toBe("saved and typed");
  });

  test("a call without call_id or id is answered under the new id it was given", async () => {
    const { payloads } = scriptedModel([
      { output: [{ type: "reasoning", id: "rs_1", summary: [] }, { type: "function_call", name: "list_files", arguments: '{"directory":""}' }] },
      say("listed"),
    ]);
    await expect(runDesktopAgent(config, "list", never)).resolves.toBe("listed");
    const [, call, result] = payloads[1]!.input as { type: string; id?: string; call_id?: string }[];
    expect(call).toMatchObject({ type: "function_call", name: "list_files" });
    expect(call!.call_id).toMatch(/^[0-9a-f-]{36}$/);
    expect(call!.id).toBe(call!.call_id);
    expect(result).toMatchObject({ type: "function_call_output", call_id: call!.call_id });
    expect(payloads[1]!.input.some((item) => item.type === "reasoning")).toBe(false);
  });

  // One "Error:" before the failure's text, whether the failure is a thrown Error or a command's error string.
  test.each([
    ["a path the executor refuses", "../x.md", "Agent path must stay inside the active Vault"],
    ["a vault command's error string", "gone.md", "笔记不存在"],
  ])("a failing tool (%s) gives the model the error text and the run goes on", async (_what, path, text) => {
    const { payloads, toolOutput } = scriptedModel([callTool("read_note", { path }), say("sorry")]);
    await expect(runDesktopAgent(config, "read", never)).resolves.toBe("sorry");
    expect(toolOutput(payloads[1]!, `call_${calls}`)).toBe(`${TOOL_ERROR}${text}`);
  });

  test("a failed model call ends the request with its failure unchanged", async () => {
    const quota = '{"code":"quota_exceeded","message":"今日 AI 额度已用完","usage":null}';
    installBridge({
      stream_ai_response: () => {
        throw quota;
      },
    });
    await expect(runDesktopAgent({ ...config, provider: "larkpen" }, "hi", never)).rejects.toBe(quota);
  });
});

describe("approval passes", () => {
  test.each([
    ["mode delete", { path: "a.md", content: "x", mode: "delete" }],
    ["an empty path", { path: "", content: "x", mode: "create" }],
  ])("%s is refused without asking", async (_what, args) => {
    const model = scriptedModel([callTool("write_note", args), say("ok")]);
    const approve = vi.fn(never);
    await runDesktopAgent(model.config, "write", approve);
    expect(approve).not.toHaveBeenCalled();
    expect(model.toolOutput(model.payloads[1]!, `call_${calls}`)).toBe(REJECTED);
    expect(model.writes).toEqual([]);
  });

  test("an edited approval writes the edited text as typed, and later calls show the edited arguments", async () => {
    const model = scriptedModel([callTool("write_note", { path: "new.md", content: "draft", mode: "create" }), say("done")]);
    const { payloads } = model;
    const asked: AgentApprovalRequest[] = [];
    await runDesktopAgent(model.config, "create", async (request) => {
      asked.push(request);
      return { approved: true, content: "  edited text \n" };
    });
    expect(asked).toEqual([{ tool: "write_note", path: "new.md", mode: "create", content: "draft" }]);
    expect(model.writes).toEqual([{ path: "new.md", mode: "create", content: "  edited text \n" }]);
    const call = payloads[1]!.input.find((item) => item.type === "function_call")!;
    expect(JSON.parse(call.arguments!)).toEqual({ path: "new.md", content: "  edited text \n", mode: "create" });
  });

  test("an approved append writes exactly the text shown, its leading line breaks too", async () => {
    const content = "\n\n## Added by the agent\nnew line\n";
    const model = scriptedModel([callTool("write_note", { path: "a.md", content, mode: "append" }), say("ok")], { "a.md": "last line" });
    const asked: AgentApprovalRequest[] = [];
    await runDesktopAgent(model.config, "append", async (request) => {
      asked.push(request);
      return { approved: true, content: request.content };
    });
    expect(asked).toEqual([{ tool: "write_note", path: "a.md", mode: "append", content }]);
    expect(model.writes).toEqual([{ path: "a.md", mode: "append", content }]);
  });

  test.each([
    ["../escape.md", "Agent path must stay inside the active Vault"],
    ["notes/./a.md", "Agent path must stay inside the active Vault"],
    ["   ", "Invalid path"],
  ])("a write to %j is refused without asking, the model told why", async (path, reason) => {
    const model = scriptedModel([callTool("write_note", { path, content: "x", mode: "create" }), say("ok")]);
    const approve = vi.fn(never);
    await runDesktopAgent(model.config, "write", approve);
    expect(approve).not.toHaveBeenCalled();
    expect(model.toolOutput(model.payloads[1]!, `call_${calls}`)).toBe(`${TOOL_ERROR}${reason}`);
    expect(model.writes).toEqual([]);
  });

  test("the question names the target as the write will take it", async () => {
    const model = scriptedModel([callTool("write_note", { path: " notes\\a.md ", content: "x", mode: "create" }), say("ok")]);
    const asked: AgentApprovalRequest[] = [];
    await runDesktopAgent(model.config, "write", async (request) => {
      asked.push(request);
      return { approved: false };
    });
    expect(asked.map((request) => request.path)).toEqual(["notes/a.md"]);
  });

  test("a cancelled approval tells the model and writes nothing", async () => {
    const model = scriptedModel([callTool("write_note", { path: "new.md", content: "x", mode: "create" }), say("ok")]);
    await expect(runDesktopAgent(model.config, "create", async () => ({ approved: false }))).resolves.toBe("ok");
    expect(model.toolOutput(model.payloads[1]!, `call_${calls}`)).toBe(REJECTED);
    expect(model.writes).toEqual([]);
  });

  test.each([
    ["create on an existing note", { path: "a.md", content: "x", mode: "create" }, `${TOOL_ERROR}文件已存在：a.md`, "old"],
    ["replace of a missing note", { path: "b.md", content: "x", mode: "replace" }, `${TOOL_ERROR}文件不存在：b.md`, "old"],
    ["append to an existing note", { path: "a.md", content: " more ", mode: "append" }, undefined, " more "],
    ["replace of an existing note", { path: "a.md", content: "new", mode: "replace" }, undefined, "new"],
  ])("%s", async (_what, args, error, content) => {
    const model = scriptedModel([callTool("write_note", args), say("ok")], { "a.md": "old" });
    await runDesktopAgent(model.config, "write", async () => ({ approved: true }));
    const output = model.toolOutput(model.payloads[1]!, `call_${calls}`)!;
    if (error) expect(output).toBe(error);
    else expect(JSON.parse(output)).toEqual({ status: "completed", tool: "write_note", path: args.path, mode: args.mode });
    expect(model.writes).toEqual(content === "old" ? [] : [{ path: "a.md", mode: args.mode, content }]);
  });

  test("the written path and a failed write come from the session's writer", async () => {
    const model = scriptedModel(
      [callTool("write_note", { path: "a.md", content: "x", mode: "replace" }), callTool("write_note", { path: "a.md", content: "y", mode: "replace" }), say("ok")],
      { "a.md": "old" },
    );
    model.config.writeNote.mockResolvedValueOnce("Better.md").mockRejectedValueOnce(new Error("写入冲突"));
    await runDesktopAgent(model.config, "write", async () => ({ approved: true }));
    expect(JSON.parse(model.toolOutput(model.payloads[1]!, `call_${calls - 1}`)!)).toMatchObject({ path: "Better.md" });
    expect(model.toolOutput(model.payloads[2]!, `call_${calls}`)).toBe(`${TOOL_ERROR}写入冲突`);
  });

  test("without a writer an approved write fails and the run goes on", async () => {
    const model = scriptedModel([callTool("write_note", { path: "n.md", content: "x", mode: "create" }), say("ok")]);
    await expect(runDesktopAgent(config, "write", async () => ({ approved: true }))).resolves.toBe("ok");
    expect(model.toolOutput(model.payloads[1]!, `call_${calls}`)).toBe(`${TOOL_ERROR}Note writes are not configured`);
  });

  test("the existence check compares paths exactly: a name differing in letter case is another note", async () => {
    const model = scriptedModel([callTool("write_note", { path: "A.md", content: "new", mode: "create" }), say("ok")], { "a.md": "old" });
    await runDesktopAgent(model.config, "write", async () => ({ approved: true }));
    expect(model.writes).toEqual([{ path: "A.md", mode: "create", content: "new" }]);
  });

  test("a model that writes in every answer gets eight approved writes, then the turn limit ends the request", async () => {
    const replies = Array.from({ length: 12 }, (_, i) => callTool("write_note", { path: `n${i}.md`, content: "x", mode: "create" }));
    const { writes, payloads, config: writing } = scriptedModel(replies);
    const approve = vi.fn(async () => ({ approved: true }));
    await expect(runDesktopAgent(writing, "write", approve)).rejects.toThrow("Max turns (8) exceeded");
    expect(approve).toHaveBeenCalledTimes(8);
    expect(writes).toHaveLength(8);
    expect(payloads).toHaveLength(8);
  });

  test("a ninth pass fails before it asks, when the turn limit does not stop the run first", async () => {
    const interruption = { name: "write_note", rawItem: { type: "function_call", callId: "c", arguments: '{"path":"a.md","content":"x","mode":"create"}' } };
    const result = { interruptions: [interruption], state: { approve: vi.fn(), reject: vi.fn() }, finalOutput: undefined };
    const run = vi.spyOn(Runner.prototype, "run").mockResolvedValue(result as never);
    const approve = vi.fn(async () => ({ approved: true }));
    await expect(runDesktopAgent(config, "write", approve)).rejects.toThrow("Agent 请求了过多连续写入操作");
    expect(approve).toHaveBeenCalledTimes(8);
    expect(run).toHaveBeenCalledTimes(9);
    run.mockRestore();
  });

  test("an approval callback that fails ends the request", async () => {
    scriptedModel([callTool("write_note", { path: "n.md", content: "x", mode: "create" })]);
    await expect(runDesktopAgent(config, "write", async () => Promise.reject(new Error("dialog gone")))).rejects.toThrow(
      "dialog gone",
    );
  });
});

describe("cancellation", () => {
  test("a stop while the approval is asked fails at the next check and writes nothing", async () => {
    const model = scriptedModel([callTool("write_note", { path: "n.md", content: "x", mode: "create" }), say("ok")]);
    let stopped = false;
    const approve = async () => {
      stopped = true;
      return { approved: true };
    };
    await expect(runDesktopAgent(model.config, "write", approve, () => stopped)).rejects.toBeInstanceOf(AgentRunCancelledError);
    expect(model.writes).toEqual([]);
  });

  test("a request stopped before it starts makes no call", async () => {
    const { bridge } = scriptedModel([say("never")]);
    await expect(runDesktopAgent(config, "hi", never, () => true)).rejects.toBeInstanceOf(AgentRunCancelledError);
    expect(bridge.invoke).not.toHaveBeenCalled();
  });

  test("an aborted signal cuts off the model call in flight", async () => {
    const controller = new AbortController();
    installBridge({
      stream_ai_response: () => {
        controller.abort();
        throw "AI 请求已停止";
      },
      cancel_ai_response: () => null,
    });
    await expect(runDesktopAgent({ ...config, signal: controller.signal }, "hi", never)).rejects.toBe("AI 请求已停止");
  });
});
