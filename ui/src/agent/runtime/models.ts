// The agent's models: the desktop model, which sends each model call of the
// toolkit through the page's streaming client, and the built-in echo model
// that answers without any request.

import { Usage, type Model, type ModelProvider, type ModelRequest, type ModelResponse, type StreamEvent } from "@openai/agents-core";
import { streamAiResponse } from "../../ai/streamAiResponse";
import { ApprovalOutcomes } from "./approvalOutcomes";
import { fromResponsesOutput, toResponsesInput } from "./responsesItems";
import type { AgentRuntimeConfig } from "./types";

export const ECHO_MODEL = "local-echo";
export const RUNTIME_READY = "Agent Core runtime ready.";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

function tokenCount(usage: Record<string, unknown>, key: string): number {
  const value = Number(usage[key]);
  return Number.isNaN(value) ? 0 : value;
}

function usageOf(response: Record<string, unknown>): Usage {
  const usage = isObject(response.usage) ? response.usage : {};
  return new Usage({
    requests: 1,
    inputTokens: tokenCount(usage, "input_tokens"),
    outputTokens: tokenCount(usage, "output_tokens"),
    totalTokens: tokenCount(usage, "total_tokens"),
  });
}

/** The payload of one model call, members in wire order. */
export function responsesPayload(
  config: AgentRuntimeConfig,
  request: ModelRequest,
  outcomes: ApprovalOutcomes = new ApprovalOutcomes(),
): Record<string, unknown> {
  const tools = request.tools.flatMap((tool) =>
    tool.type === "function"
      ? [{ type: "function", name: tool.name, description: tool.description, parameters: tool.parameters, strict: tool.strict }]
      : [],
  );
  return {
    model: config.model,
    input: toResponsesInput(outcomes.applyTo(request.input)),
    instructions: request.systemInstructions,
    tools,
    max_output_tokens: config.maxOutputTokens,
    store: false,
  };
}

export class DesktopResponsesModel implements Model {
  constructor(
    private readonly config: AgentRuntimeConfig,
    private readonly outcomes: ApprovalOutcomes = new ApprovalOutcomes(),
  ) {}

  async getResponse(request: ModelRequest): Promise<ModelResponse> {
    const { provider, baseUrl, signal, onDelta, onThinking, onUsageChange } = this.config;
    const payload = responsesPayload(this.config, request, this.outcomes);
    const answer = await streamAiResponse({ provider, baseUrl, payload }, { signal, onDelta, onThinking, onUsageChange });
    const response = isObject(answer) ? answer : {};
    return {
      responseId: typeof response.id === "string" ? response.id : undefined,
      usage: usageOf(response),
      output: fromResponsesOutput(response.output),
      providerData: response,
    };
  }

  // The runner is only used without streaming.
  getStreamedResponse(): AsyncIterable<StreamEvent> {
    throw new Error("Streaming transport is not implemented yet.");
  }
}

export class LocalEchoModel implements Model {
  async getResponse(): Promise<ModelResponse> {
    return {
      usage: new Usage(),
      output: [{ type: "message", role: "assistant", status: "completed", content: [{ type: "output_text", text: RUNTIME_READY }] }],
    };
  }

  getStreamedResponse(): AsyncIterable<StreamEvent> {
    throw new Error("Streaming requires a configured model transport.");
  }
}

export class DesktopModelProvider implements ModelProvider {
  private readonly echo = new LocalEchoModel();

  constructor(
    private readonly config?: AgentRuntimeConfig,
    private readonly outcomes: ApprovalOutcomes = new ApprovalOutcomes(),
  ) {}

  getModel(modelName?: string): Model {
    if (!modelName || modelName === ECHO_MODEL) return this.echo;
    if (this.config) return new DesktopResponsesModel(this.config, this.outcomes);
    throw new Error(`Model transport is not configured for ${modelName}`);
  }
}
