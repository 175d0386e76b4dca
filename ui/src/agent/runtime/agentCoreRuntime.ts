// The agent runtime, loaded on first use: one agent with the vault tools,
// run by the toolkit on the desktop model, with passes of user approval for
// writes and checks for a stopped request between every step.

import { Agent, MemorySession, Runner, type RunToolApprovalItem } from "@openai/agents-core";
import { ApprovalOutcomes } from "./approvalOutcomes";
import { DesktopModelProvider, ECHO_MODEL } from "./models";
import { createVaultTools, toolErrorText } from "./tools";
import type { AgentApprovalRequest, AgentRuntimeConfig, ApprovalCallback, WriteApproval } from "./types";
import { isWriteMode, writeTarget } from "../tools/toolExecutor";

const INSTRUCTIONS = "Help with the active Obsidian Vault. Use read-only tools when useful. Never write without explicit approval.";
const MAX_TURNS = 8;
const MAX_APPROVAL_PASSES = 8;
const REJECTED_WRITE = "用户取消了这次笔记写入。";

export class AgentRunCancelledError extends Error {
  constructor() {
    super("Agent run cancelled");
    this.name = "AgentRunCancelledError";
  }
}

/** A new agent, runner and session; nothing of them outlives one request. */
export function createDesktopAgentRuntime(config?: AgentRuntimeConfig, outcomes = new ApprovalOutcomes()) {
  const agent = new Agent({
    name: "Larkpen Agent",
    model: config?.model || ECHO_MODEL,
    instructions: INSTRUCTIONS,
    tools: createVaultTools(outcomes, config?.writeNote, config?.flushNote),
  });
  const runner = new Runner({
    modelProvider: new DesktopModelProvider(config, outcomes),
    tracingDisabled: true,
    traceIncludeSensitiveData: false,
  });
  const session = new MemorySession();
  return { agent, runner, session };
}

function parsedArguments(text: string | undefined): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text ?? "");
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

const textArg = (value: unknown) => (typeof value === "string" ? value : "");

interface AskedWrite {
  callId: string;
  args: Record<string, unknown>;
  /** The question to ask, naming the checked target; null when the write is refused unasked. */
  request: AgentApprovalRequest | null;
  /** What the model receives when the write is refused unasked. */
  refusal: string;
}

function askedWrite(item: RunToolApprovalItem): AskedWrite {
  const raw = item.rawItem as { callId: string; arguments?: string };
  const args = parsedArguments(raw.arguments);
  const mode = args.mode;
  const asked = { callId: raw.callId, args, request: null, refusal: REJECTED_WRITE };
  if (!isWriteMode(mode) || textArg(args.path) === "") return asked;
  // A target the write would refuse is refused before the user is asked about it.
  let path: string;
  try {
    path = writeTarget(args);
  } catch (error) {
    return { ...asked, refusal: toolErrorText(error) };
  }
  return { ...asked, request: { tool: item.name ?? "write_note", path, mode, content: textArg(args.content) } };
}

/** Runs one request; answers the agent's final output as text. */
export async function runDesktopAgent(
  config: AgentRuntimeConfig,
  input: string,
  approve: ApprovalCallback,
  isCancelled: () => boolean = () => false,
): Promise<string> {
  const check = () => {
    if (isCancelled()) throw new AgentRunCancelledError();
  };
  const outcomes = new ApprovalOutcomes();
  const { agent, runner, session } = createDesktopAgentRuntime(config, outcomes);
  check();
  let result = await runner.run(agent, input, { session, maxTurns: MAX_TURNS });
  check();
  let passes = 0;
  while (result.interruptions.length > 0) {
    passes += 1;
    if (passes > MAX_APPROVAL_PASSES) throw new Error("Agent 请求了过多连续写入操作");
    for (const interruption of result.interruptions) {
      const asked = askedWrite(interruption);
      check();
      const answer: WriteApproval = asked.request ? await approve(asked.request) : { approved: false };
      check();
      if (answer.approved) {
        if (answer.content !== undefined) {
          outcomes.edit(asked.callId, JSON.stringify({ ...asked.args, content: answer.content }));
        }
        result.state.approve(interruption);
      } else {
        outcomes.reject(asked.callId, asked.refusal);
        result.state.reject(interruption, { message: asked.refusal });
      }
    }
    check();
    result = await runner.run(agent, result.state, { session, maxTurns: MAX_TURNS });
    check();
  }
  return finalText(result.finalOutput);
}

function finalText(output: unknown): string {
  if (output === undefined || output === null) return "";
  return typeof output === "string" ? output : JSON.stringify(output);
}

/** A run against the echo model: needs no vault, key or account. */
export async function verifyAgentCoreRuntime(): Promise<string> {
  const { agent, runner, session } = createDesktopAgentRuntime();
  const result = await runner.run(agent, "Verify the local runtime.", { session, maxTurns: 2 });
  return finalText(result.finalOutput);
}
