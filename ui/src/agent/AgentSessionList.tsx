// The panel's list of conversations, newest first.

import { Pencil, Plus, Trash2 } from "lucide-react";
import type { ReactNode } from "react";
import type { AgentSession } from "./sessions";

export interface AgentSessionListProps {
  sessions: AgentSession[];
  selectedId: string;
  onSelect: (id: string) => void;
  onCreate: () => void;
  onRename: (session: AgentSession) => void;
  onDelete: (session: AgentSession) => void;
}

export function AgentSessionList({ sessions, selectedId, onSelect, onCreate, onRename, onDelete }: AgentSessionListProps) {
  return (
    <section aria-label="AI 对话">
      <header className="desktop-agent-sessions-header">
        <strong>AI 对话</strong>
        <span>{sessions.length}</span>
        <button type="button" onClick={onCreate}>
          <Plus aria-hidden="true" />
          新对话
        </button>
      </header>
      <ul className="desktop-agent-sessions">
        {sessions.map((session) => (
          <li key={session.id} className={session.id === selectedId ? "active" : undefined}>
            <button type="button" className="desktop-agent-session-open" onClick={() => onSelect(session.id)}>
              <strong>{session.title}</strong> <small>{new Date(session.updatedAt).toLocaleDateString()}</small>
            </button>
            <RowButton className="desktop-agent-session-rename" label="重命名对话" onClick={() => onRename(session)}>
              <Pencil aria-hidden="true" />
            </RowButton>
            <RowButton className="danger desktop-agent-session-delete" label="删除对话" onClick={() => onDelete(session)}>
              <Trash2 aria-hidden="true" />
            </RowButton>
          </li>
        ))}
      </ul>
    </section>
  );
}

interface RowButtonProps {
  className: string;
  label: string;
  onClick: () => void;
  children: ReactNode;
}

/** An icon button of a session row; its label is also its tooltip. */
function RowButton({ className, label, onClick, children }: RowButtonProps) {
  return (
    <button type="button" className={`icon-button ${className}`} title={label} aria-label={label} onClick={onClick}>
      {children}
    </button>
  );
}
