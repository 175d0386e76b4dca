// The vault tools of the agent and of the panel's drawer: argument and path
// checks, then one vault command each. A write is only ever proposed here;
// the runtime writes after the user has approved it.

import { vaultApi } from "../../api/vault";
import type { SearchHit, VaultEntry } from "../../api/types";

export interface AgentToolCall {
  name: string;
  arguments: Record<string, unknown>;
}

export type AgentToolResult =
  | { status: "completed"; tool: "read_note"; output: { path: string; content: string } }
  | { status: "completed"; tool: "search_notes"; output: SearchHit[] }
  | { status: "completed"; tool: "list_files"; output: VaultEntry[] };

export type WriteMode = "create" | "append" | "replace";

export interface AgentWriteProposal {
  status: "approval_required";
  tool: "write_note";
  target: string;
  mode: WriteMode;
  content: string;
}

export const OUTSIDE_VAULT = "Agent path must stay inside the active Vault";
const writeModes: readonly string[] = ["create", "append", "replace"];

export function isWriteMode(value: unknown): value is WriteMode {
  return typeof value === "string" && writeModes.includes(value);
}

/** The string under the key, trimmed; fails with "Invalid <key>" otherwise. */
export function requireStringArg(args: Record<string, unknown>, key: string, allowEmpty = false): string {
  const value = args[key];
  if (typeof value !== "string" || (!allowEmpty && value.trim() === "")) throw new Error(`Invalid ${key}`);
  return value.trim();
}

/** The path with "/" separators; fails for an empty or rooted path and for "." or ".." segments. */
export function vaultRelativePath(path: string): string {
  if (path === "" || path.startsWith("/") || path.startsWith("\\")) throw new Error(OUTSIDE_VAULT);
  if (path.split(/[/\\]/).some((segment) => segment === "." || segment === "..")) throw new Error(OUTSIDE_VAULT);
  return path.replace(/\\/g, "/");
}

async function listDirectChildren(args: Record<string, unknown>): Promise<VaultEntry[]> {
  let directory = requireStringArg(args, "directory", true).replace(/^\/+|\/+$/g, "");
  // "\" is read as "/" here too, as the other tools read it.
  if (directory !== "") directory = vaultRelativePath(directory).replace(/\/+$/, "");
  const prefix = directory === "" ? "" : `${directory}/`;
  const entries = await vaultApi.listEntries();
  return entries.filter((entry) => entry.path.startsWith(prefix) && !entry.path.slice(prefix.length).includes("/"));
}

/** The vault-relative path a write would go to; fails as the write itself would. */
export function writeTarget(args: Record<string, unknown>): string {
  return vaultRelativePath(requireStringArg(args, "path"));
}

/** The content exactly as given: the user approves it with its white space, and that is what is written. */
function writeContent(args: Record<string, unknown>): string {
  if (typeof args.content !== "string") throw new Error("Invalid content");
  return args.content;
}

function proposeWrite(args: Record<string, unknown>): AgentWriteProposal {
  const target = writeTarget(args);
  const content = writeContent(args);
  if (!isWriteMode(args.mode)) throw new Error("Invalid write mode");
  return { status: "approval_required", tool: "write_note", target, mode: args.mode, content };
}

/** Writes the note's pending edit before it is read, so a read sees the last typing. */
export type FlushNote = (path: string) => Promise<void>;

/** Runs one tool call; a vault command's error string passes through unchanged. */
export async function executeAgentTool(
  call: AgentToolCall,
  flushNote?: FlushNote,
): Promise<AgentToolResult | AgentWriteProposal> {
  const args = call.arguments;
  switch (call.name) {
    case "read_note": {
      const path = vaultRelativePath(requireStringArg(args, "path"));
      await flushNote?.(path);
      return { status: "completed", tool: "read_note", output: { path, content: await vaultApi.read(path) } };
    }
    case "search_notes":
      return { status: "completed", tool: "search_notes", output: await vaultApi.search(requireStringArg(args, "query")) };
    case "list_files":
      return { status: "completed", tool: "list_files", output: await listDirectChildren(args) };
    default:
      return proposeWrite(args);
  }
}
