// What the agent panel and the runtime exchange for one request.

import type { ApprovedWrite } from "../../vault-session";
import type { FlushNote, WriteMode } from "../tools/toolExecutor";

/** Writes an approved change through the vault session; answers the note's path. */
export type NoteWriter = (write: ApprovedWrite) => Promise<string>;

export interface AgentRuntimeConfig {
  provider: string;
  baseUrl: string;
  model: string;
  maxOutputTokens: number;
  signal?: AbortSignal;
  onDelta?: (text: string) => void;
  onThinking?: (text: string) => void;
  onUsageChange?: () => unknown;
  /** Where approved writes go: the vault session, so they take the road of an edit. */
  writeNote?: NoteWriter;
  /** Writes a note's pending edit before the agent reads it. */
  flushNote?: FlushNote;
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
