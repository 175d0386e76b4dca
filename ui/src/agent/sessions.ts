// The agent's conversations: the stored list per vault, its load rules, and
// the texts a request is built from. Pure functions over plain records.

export interface AgentMessage {
  id: string;
  role: "user" | "assistant";
  text: string;
}

export interface AgentSession {
  id: string;
  title: string;
  updatedAt: number;
  messages: AgentMessage[];
}

export const MAX_SESSIONS = 50;
export const NEW_SESSION_TITLE = "新对话";
const TITLE_LENGTH = 24;
const CONTEXT_MESSAGES = 20;
export const MAX_SESSION_NAME = 80;

export function newSession(now = Date.now()): AgentSession {
  return { id: crypto.randomUUID(), title: NEW_SESSION_TITLE, updatedAt: now, messages: [] };
}

export function newMessage(role: AgentMessage["role"], text: string): AgentMessage {
  return { id: crypto.randomUUID(), role, text };
}

/** The local-storage key of a vault's list; "local" without a vault. */
export function sessionsStorageKey(vaultKey: string | undefined): string {
  return `larkpen-agent-sessions:${vaultKey ?? "local"}`;
}

function isStoredSession(value: unknown): value is AgentSession {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.id === "string" && Array.isArray(record.messages);
}

/**
 * The stored list: sessions with a string id and a message list, at most 50;
 * one new session when nothing usable is stored.
 */
export function parseStoredSessions(stored: string | null, now = Date.now()): AgentSession[] {
  let parsed: unknown = [];
  if (stored !== null) {
    try {
      parsed = JSON.parse(stored);
    } catch {
      parsed = null;
    }
  }
  const kept = Array.isArray(parsed) ? parsed.filter(isStoredSession) : [];
  return kept.length === 0 ? [newSession(now)] : kept.slice(0, MAX_SESSIONS);
}

/** The text of the list as stored: its first 50 sessions. */
export function storedSessionsText(sessions: AgentSession[]): string {
  return JSON.stringify(sessions.slice(0, MAX_SESSIONS));
}

/** A first prompt's first 24 UTF-16 units, with "…" when it is longer. */
export function sessionTitle(prompt: string): string {
  return prompt.length > TITLE_LENGTH ? `${prompt.slice(0, TITLE_LENGTH)}…` : prompt;
}

export function sessionNameError(name: string): string | undefined {
  return name.length > MAX_SESSION_NAME ? `会话名称不能超过 ${MAX_SESSION_NAME} 个字符` : undefined;
}

/** The last 20 messages, each as its speaker, a full-width colon and its text, blank lines between. */
export function conversationContext(messages: AgentMessage[]): string {
  return messages
    .slice(-CONTEXT_MESSAGES)
    .map((message) => `${message.role === "user" ? "用户" : "助手"}：${message.text}`)
    .join("\n\n");
}

/** The input text of a request: the open note's path, the earlier conversation, the new prompt. */
export function agentInputText(notePath: string, context: string, prompt: string): string {
  const earlier = context === "" ? "" : `此前对话：\n${context}\n\n`;
  return `当前笔记路径：${notePath}\n\n${earlier}用户的新请求：${prompt}`;
}

/** The list with a message added to one session (found by id; nothing when it is gone). */
export function withMessage(sessions: AgentSession[], sessionId: string, message: AgentMessage, now = Date.now()): AgentSession[] {
  return sessions.map((session) => {
    if (session.id !== sessionId) return session;
    const title = session.messages.length === 0 && message.role === "user" ? sessionTitle(message.text) : session.title;
    return { ...session, title, updatedAt: now, messages: [...session.messages, message] };
  });
}

export function withTitle(sessions: AgentSession[], sessionId: string, title: string, now = Date.now()): AgentSession[] {
  return sessions.map((session) => (session.id === sessionId ? { ...session, title, updatedAt: now } : session));
}

/** The list without the session; one new session when none remains. */
export function withoutSession(sessions: AgentSession[], sessionId: string, now = Date.now()): AgentSession[] {
  const left = sessions.filter((session) => session.id !== sessionId);
  return left.length === 0 ? [newSession(now)] : left;
}

/** The list with a session put first, cut to 50. */
export function withNewSession(sessions: AgentSession[], session: AgentSession): AgentSession[] {
  return [session, ...sessions].slice(0, MAX_SESSIONS);
}
