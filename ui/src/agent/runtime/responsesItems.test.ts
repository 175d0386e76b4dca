import type { AgentInputItem } from "@openai/agents-core";
import { fromResponsesOutput, toResponsesInput } from "./responsesItems";

describe("toResponsesInput", () => {
  test("a text input is sent as the text", () => {
    expect(toResponsesInput("hello")).toBe("hello");
  });

  test("calls gain call_id and lose callId and providerData; results become function_call_output; messages pass", () => {
    const user = { type: "message", role: "user", content: "hi" } as const;
    const assistant = {
      type: "message",
      role: "assistant",
      status: "completed",
      content: [{ type: "output_text", text: "ok" }],
    } as const;
    const input = [
      user,
      assistant,
      { type: "function_call", id: "fc_1", callId: "call_1", name: "read_note", arguments: "{}", status: "completed", providerData: { x: 1 } },
      { type: "function_call_result", name: "read_note", callId: "call_1", status: "completed", output: "plain" },
      { type: "function_call_result", name: "read_note", callId: "call_2", status: "completed", output: { type: "text", text: "t" } },
    ] as AgentInputItem[];
    expect(toResponsesInput(input)).toEqual([
      user,
      assistant,
      { type: "function_call", id: "fc_1", name: "read_note", arguments: "{}", status: "completed", call_id: "call_1" },
      { type: "function_call_output", call_id: "call_1", output: "plain" },
      { type: "function_call_output", call_id: "call_2", output: '{"type":"text","text":"t"}' },
    ]);
  });
});

describe("fromResponsesOutput", () => {
  test("messages keep output texts and refusals; reasoning and unknown items are dropped", () => {
    const items = fromResponsesOutput([
      { type: "reasoning", id: "rs_1", summary: [] },
      {
        type: "message",
        id: "msg_1",
        status: "incomplete",
        content: [
          { type: "output_text", text: "a" },
          { type: "reasoning_text", text: "hidden" },
          { type: "refusal", refusal: "no" },
          { type: "output_text", text: 5 },
        ],
      },
      { type: "message", id: 7, content: [] },
      { type: "message", content: "not a list" },
      { type: "web_search_call" },
      "text",
    ]);
    expect(items).toEqual([
      {
        type: "message",
        id: "msg_1",
        role: "assistant",
        status: "incomplete",
        content: [
          { type: "output_text", text: "a" },
          { type: "refusal", refusal: "no" },
        ],
      },
      { type: "message", id: undefined, role: "assistant", status: "completed", content: [] },
    ]);
  });

  test.each([
    ["call_id and id", { id: "fc_1", call_id: "call_1" }, { id: "fc_1", callId: "call_1" }],
    ["only id", { id: "fc_1" }, { id: "fc_1", callId: "fc_1" }],
    ["only call_id", { call_id: "call_1" }, { id: "call_1", callId: "call_1" }],
  ])("a function call with %s", (_what, ids, expected) => {
    const [item] = fromResponsesOutput([{ type: "function_call", name: "read_note", arguments: '{"path":"a.md"}', ...ids }]);
    expect(item).toEqual({ type: "function_call", ...expected, name: "read_note", arguments: '{"path":"a.md"}', status: "completed" });
  });

  test("a function call without either id gets one new random id as both", () => {
    const [item] = fromResponsesOutput([{ type: "function_call", name: "list_files", arguments: "{}" }]) as unknown as [
      { id: string; callId: string },
    ];
    expect(item.callId).toMatch(/^[0-9a-f-]{36}$/);
    expect(item.id).toBe(item.callId);
  });

  test("a function call without a string name or arguments is dropped", () => {
    expect(fromResponsesOutput([{ type: "function_call", name: "x", arguments: {} }, { type: "function_call", arguments: "{}" }])).toEqual([]);
  });

  test("an output that is no array fails", () => {
    expect(() => fromResponsesOutput(undefined)).toThrow(new Error("AI response did not contain an output array."));
  });
});
