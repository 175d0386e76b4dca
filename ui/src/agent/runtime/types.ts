// What the agent panel and the runtime exchange for one request.

import type { WriteMode } from "../toolExecutor";

export interface AgentRuntimeConfig {
  provider: string;
  baseUrl: string;
  model: string;
  maxOutputTokens: number;
  signal?: AbortSignal;
  onDelta?: (text: string) => void;
  onThinking?: (text: string) => void;
  onUsageChange?: () => unknown;
}

/** One write the agent proposes, as the approval callback is asked about it. */
export interface AgentApprovalRequest {
  tool: string;
  path: string;
  mode: WriteMode;
  content: string;
}

/** The user's answer; a present `content` replaces the proposed one. */
export interface WriteApproval {
  approved: boolean;
  content?: string;
}

export type ApprovalCallback = (request: AgentApprovalRequest) => Promise<WriteApproval>;
