// The agent runtime (and the agent toolkit inside it) is a chunk of its own,
// fetched the first time a request or the self-test needs it.

export type AgentRuntimeModule = typeof import("./runtime/agentCoreRuntime");

export function loadAgentRuntime(): Promise<AgentRuntimeModule> {
  return import("./runtime/agentCoreRuntime");
}
