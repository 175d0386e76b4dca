// Between the agent toolkit's items and the Responses-style wire form.

import type { AgentInputItem, AgentOutputItem } from "@openai/agents-core";

type WireItem = Record<string, unknown>;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

const textOf = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

/** The toolkit's input as the model endpoint takes it. */
export function toResponsesInput(input: string | AgentInputItem[]): string | WireItem[] {
  if (typeof input === "string") return input;
  return input.map((item): WireItem => {
    if (item.type === "function_call") {
      const { callId, providerData: _providerData, ...rest } = item;
      return { ...rest, call_id: callId };
    }
    if (item.type === "function_call_result") {
      const output = typeof item.output === "string" ? item.output : JSON.stringify(item.output);
      return { type: "function_call_output", call_id: item.callId, output };
    }
    return item as WireItem;
  });
}

function messageContent(parts: unknown[]) {
  const content: ({ type: "output_text"; text: string } | { type: "refusal"; refusal: string })[] = [];
  for (const part of parts) {
    if (!isObject(part)) continue;
    if (part.type === "output_text" && typeof part.text === "string") content.push({ type: "output_text", text: part.text });
    else if (part.type === "refusal" && typeof part.refusal === "string") content.push({ type: "refusal", refusal: part.refusal });
  }
  return content;
}

/** A response's output as the toolkit's items: assistant messages and function calls only. */
export function fromResponsesOutput(output: unknown): AgentOutputItem[] {
  if (!Array.isArray(output)) throw new Error("AI response did not contain an output array.");
  const items: AgentOutputItem[] = [];
  for (const element of output) {
    if (!isObject(element)) continue;
    if (element.type === "message" && Array.isArray(element.content)) {
      items.push({
        type: "message",
        id: textOf(element.id),
        role: "assistant",
        status: element.status === "incomplete" ? "incomplete" : "completed",
        content: messageContent(element.content),
      });
    } else if (element.type === "function_call" && typeof element.name === "string" && typeof element.arguments === "string") {
      const callId = textOf(element.call_id) ?? textOf(element.id) ?? crypto.randomUUID();
      items.push({
        type: "function_call",
        id: textOf(element.id) ?? callId,
        callId,
        name: element.name,
        arguments: element.arguments,
        status: "completed",
      });
    }
  }
  return items;
}
