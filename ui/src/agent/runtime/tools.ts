// The agent's four vault tools. Reading, searching and listing go straight
// through the tool executor; a write runs only after the user approved it
// (the toolkit holds the call until then), re-checks the target first, and
// goes through the vault session like an edit.

import { tool } from "@openai/agents-core";
import { z } from "zod";
import { errorText } from "../../api/bridge";
import { vaultApi } from "../../api/vault";
import { executeAgentTool, type AgentToolCall, type FlushNote } from "../tools/toolExecutor";
import { noteExists, noteMissing } from "../../vault-session/texts";
import type { ApprovalOutcomes } from "./approvalOutcomes";
import type { NoteWriter } from "./types";

/** What the model receives from a tool that failed; the run goes on. */
export const TOOL_ERROR_TEXT = "An error occurred while running the tool. Please try again.";

// The text says "Error:" once: a thrown Error's own text would bring a second one.
/** The tool result of a failure, as the model receives it. */
export const toolErrorText = (error: unknown) =>
  `${TOOL_ERROR_TEXT} Error: ${error instanceof Error ? error.message : errorText(error)}`;

const toolFailure = (_context: unknown, error: unknown) => toolErrorText(error);

async function executeAsText(call: AgentToolCall, flushNote: FlushNote | undefined): Promise<string> {
  return JSON.stringify(await executeAgentTool(call, flushNote));
}

async function targetExists(target: string): Promise<boolean> {
  const entries = await vaultApi.listEntries();
  // Exact comparison: the vault's file systems here tell letter case apart.
  return entries.some((entry) => !entry.isDirectory && entry.path === target);
}

async function writeApproved(args: Record<string, unknown>, writeNote: NoteWriter | undefined): Promise<string> {
  const proposal = await executeAgentTool({ name: "write_note", arguments: args });
  if (proposal.status !== "approval_required") throw new Error("Invalid agent write proposal");
  const { target, mode, content } = proposal;
  const exists = await targetExists(target);
  if (mode === "create" && exists) throw noteExists(target);
  if (mode !== "create" && !exists) throw noteMissing(target);
  if (!writeNote) throw new Error("Note writes are not configured");
  const path = await writeNote({ path: target, mode, content });
  return JSON.stringify({ status: "completed", tool: "write_note", path, mode });
}

/** A tool that only reads: its arguments go to the executor as they are. */
function readingTool(
  name: string,
  description: string,
  parameters: z.ZodObject<Record<string, z.ZodString>>,
  flushNote: FlushNote | undefined,
) {
  return tool({
    name,
    description,
    parameters: parameters.strict(),
    execute: (args: Record<string, unknown>) => executeAsText({ name, arguments: args }, flushNote),
    errorFunction: toolFailure,
  });
}

export function createVaultTools(outcomes: ApprovalOutcomes, writeNote?: NoteWriter, flushNote?: FlushNote) {
  return [
    readingTool("read_note", "Read a Markdown note from the active Vault.", z.object({ path: z.string().min(1) }), flushNote),
    readingTool("search_notes", "Search Markdown notes in the active Vault.", z.object({ query: z.string().min(1) }), flushNote),
    readingTool("list_files", "List direct children of a Vault-relative directory.", z.object({ directory: z.string() }), flushNote),
    tool({
      name: "write_note",
      description: "Propose a note write. This tool always requires explicit user approval.",
      parameters: z
        .object({ path: z.string().min(1), content: z.string(), mode: z.enum(["create", "append", "replace"]) })
        .strict(),
      needsApproval: true,
      execute: (args, _context, details) => writeApproved(outcomes.argumentsOf(details?.toolCall?.callId) ?? args, writeNote),
      errorFunction: toolFailure,
    }),
  ];
}
