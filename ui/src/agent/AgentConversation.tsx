// The selected conversation, the live block of a running request, and the
// actions on each answer. Texts are shown as plain text, never as markup.

import type { AgentMessage } from "./sessions";

export interface AgentConversationProps {
  messages: AgentMessage[];
  native: boolean;
  busy: boolean;
  liveAnswer: string;
  liveThinking: string;
  onCopy: (text: string) => void;
  onAppend: (text: string) => void;
  onReplace: (text: string) => void;
}

export function AgentConversation(props: AgentConversationProps) {
  const { messages, native, busy, liveAnswer, liveThinking } = props;
  return (
    <div className="agent-conversation desktop-agent-conversation" role="log" aria-label="AI 对话内容">
      {messages.length === 0 && !busy && (
        <div className="desktop-agent-welcome">
          <strong>AI 助手</strong>
          <p>{native ? "询问当前笔记，或让 Agent 在 Vault 中读取、搜索和整理信息。" : "连接 Vault 后即可开始使用 AI 助手。"}</p>
        </div>
      )}
      {messages.map((message) => (
        <article key={message.id} className={`agent-message ${message.role}`}>
          <small>{message.role === "user" ? "你" : "Larkpen"}</small>
          <div className="agent-message-text">{message.text}</div>
          {message.role === "assistant" && (
            <div className="agent-message-actions">
              <button type="button" className="primary-button" onClick={() => props.onCopy(message.text)}>
                复制回答
              </button>
              <button type="button" className="secondary" onClick={() => props.onAppend(message.text)}>
                追加到当前笔记
              </button>
              <button type="button" className="secondary" onClick={() => props.onReplace(message.text)}>
                替换当前笔记正文
              </button>
            </div>
          )}
        </article>
      ))}
      {busy && (
        <article className="agent-message assistant streaming" aria-busy="true">
          <small>Larkpen</small>
          {liveThinking !== "" && (
            <details className="agent-thinking">
              <summary>Thinking</summary>
              {liveThinking}
            </details>
          )}
          <div className="agent-message-text">{liveAnswer === "" ? "正在思考…" : liveAnswer}</div>
        </article>
      )}
    </div>
  );
}
