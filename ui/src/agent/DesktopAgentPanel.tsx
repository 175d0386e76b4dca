// The agent panel: the vault's conversations, one request at a time to the
// agent runtime with the open note's path and the recent conversation, an
// editable approval before every write, the answer actions and the tools
// drawer.

import { Send, Square } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../api/bridge";
import { useConfirmDialog } from "../dialogs/useConfirmDialog";
import { useInputDialog } from "../dialogs/useInputDialog";
import type { NoteDocument } from "../model/note";
import type { AppSettings } from "../model/settings";
import { AgentConversation } from "./AgentConversation";
import { AgentSessionList } from "./AgentSessionList";
import { AgentToolsDrawer } from "./AgentToolsDrawer";
import { approvalPrompt, deleteSessionQuestion, renamePrompt, replaceBodyQuestion } from "./dialogs";
import type { AgentApprovalRequest, NoteWriter, WriteApproval } from "./runtime/types";
import { loadAgentRuntime } from "./runtimeLoader";
import { agentInputText, conversationContext, newMessage, type AgentSession } from "./sessions";
import { executeAgentTool, type FlushNote } from "./tools/toolExecutor";
import { useAgentRun } from "./useAgentRun";
import { useAgentSessions } from "./useAgentSessions";
import { useToolActivity } from "./useToolActivity";
import "./agent.css";

export interface DesktopAgentPanelProps {
  /** The open note; only its path is read (the request's context and the drawer's read). */
  note: NoteDocument;
  /** True while a vault is open; without one nothing is sent and the vault tools are disabled. */
  native: boolean;
  /** The current settings: provider, base URL, model and token limit of each request. */
  settings: AppSettings;
  /** The open vault's path, the key of its stored conversations; absent without a vault ("local"). */
  vaultKey?: string;
  /** Appends the text to the open note's body by the append rule (`appendToBody`). */
  onAppend: (text: string) => void;
  /** Replaces the open note's body with the text, through the workspace's content edit. */
  onReplace: (text: string) => void;
  /** The account usage refresh, called after every cloud model call. */
  onUsageChange: () => unknown;
  /** Writes a change the user approved through the vault session, the way an edit goes. */
  onWrite: NoteWriter;
  /** Writes a note's pending edit, so a read of it by the agent or the drawer sees the last typing. */
  onFlush?: FlushNote;
}

const QUOTA_EXCEEDED = '"code":"quota_exceeded"';
const STORAGE_REFUSED = "本地存储已满或不可用，AI 会话暂未保存。";

function providerName(provider: string): string {
  if (provider === "larkpen") return "Larkpen Cloud";
  return provider === "openai" ? "OpenAI" : "Custom";
}

function copyToClipboard(text: string): void {
  try {
    navigator.clipboard.writeText(text).catch(() => {});
  } catch {
    // No clipboard: nothing to report.
  }
}

export function DesktopAgentPanel(props: DesktopAgentPanelProps) {
  const { note, native, settings } = props;
  const sessions = useAgentSessions(props.vaultKey);
  const agentRun = useAgentRun();
  const tools = useToolActivity();
  const { confirm, dialog: confirmDialog } = useConfirmDialog();
  const { prompt: askText, dialog: inputDialog } = useInputDialog();
  const [promptText, setPromptText] = useState("");
  const selectedId = useRef(sessions.selected.id);
  selectedId.current = sessions.selected.id;

  const approve = (request: AgentApprovalRequest): Promise<WriteApproval> =>
    agentRun.askApproval(async () => {
      const text = await askText(approvalPrompt(request));
      return text === null ? { approved: false } : { approved: true, content: text };
    });

  const send = async () => {
    const prompt = promptText.trim();
    if (prompt === "" || agentRun.busy || !native) return;
    const session = sessions.selected;
    setPromptText("");
    sessions.addMessage(session.id, newMessage("user", prompt));
    const outcome = await agentRun.run(async (handle) => {
      const runtime = await loadAgentRuntime();
      const input = agentInputText(note.path, conversationContext(session.messages), prompt);
      const config = {
        provider: settings.aiProvider,
        baseUrl: settings.aiBaseUrl,
        model: settings.aiModel,
        maxOutputTokens: settings.aiMaxOutputTokens,
        signal: handle.signal,
        onUsageChange: props.onUsageChange,
        onDelta: handle.onDelta,
        onThinking: handle.onThinking,
        writeNote: props.onWrite,
        flushNote: props.onFlush,
      };
      return runtime.runDesktopAgent(config, input, approve, handle.isStale);
    });
    if (outcome === null) return;
    if (outcome.ok) {
      sessions.addMessage(session.id, newMessage("assistant", outcome.answer));
      return;
    }
    const failure = errorText(outcome.reason);
    if (failure.includes(QUOTA_EXCEEDED) && selectedId.current === session.id) {
      setPromptText((typed) => (typed === "" ? prompt : typed));
    }
    sessions.addMessage(session.id, newMessage("assistant", `请求失败：${failure}`));
  };

  const onPromptKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void send();
  };

  const createSession = () => {
    sessions.create();
    setPromptText("");
  };

  const renameSession = async (session: AgentSession) => {
    const name = await askText(renamePrompt(session.title));
    if (name !== null && name !== "" && name !== session.title) sessions.rename(session.id, name);
  };

  const deleteSession = async (session: AgentSession) => {
    if (await confirm(deleteSessionQuestion)) sessions.remove(session.id);
  };

  const replaceBody = async (text: string) => {
    if (await confirm(replaceBodyQuestion(text))) props.onReplace(text);
  };

  const checkRuntime = () =>
    void tools.track("agent-core runtime check", async () => {
      const runtime = await loadAgentRuntime();
      return { status: "completed", output: await runtime.verifyAgentCoreRuntime() };
    });
  const runTool = (label: string, name: string, args: Record<string, unknown>) =>
    void tools.track(label, () => executeAgentTool({ name, arguments: args }, props.onFlush));

  return (
    <div className="agent-panel">
      {confirmDialog}
      {inputDialog}
      <div className="desktop-agent-panel">
        <AgentSessionList
          sessions={sessions.sessions}
          selectedId={sessions.selected.id}
          onSelect={sessions.select}
          onCreate={createSession}
          onRename={(session) => void renameSession(session)}
          onDelete={(session) => void deleteSession(session)}
        />
        <div className="desktop-agent-model">
          {providerName(settings.aiProvider)} · {settings.aiModel}
          {sessions.storageRefused && <span role="status">{STORAGE_REFUSED}</span>}
        </div>
        <AgentConversation
          messages={sessions.selected.messages}
          native={native}
          busy={agentRun.busy}
          liveAnswer={agentRun.liveAnswer}
          liveThinking={agentRun.liveThinking}
          onCopy={copyToClipboard}
          onAppend={props.onAppend}
          onReplace={(text) => void replaceBody(text)}
        />
        <div className="agent-prompt desktop-agent-prompt">
          <textarea
            rows={2}
            value={promptText}
            aria-label="AI 消息"
            placeholder={native ? "输入消息，Enter 发送，Shift+Enter 换行" : "请先连接 Vault"}
            onChange={(event) => setPromptText(event.target.value)}
            onKeyDown={onPromptKey}
          />
          {agentRun.busy ? (
            <button type="button" className="agent-stop" title="停止生成" aria-label="停止生成" onClick={agentRun.stop}>
              <Square aria-hidden="true" />
            </button>
          ) : (
            <button
              type="button"
              title="发送"
              aria-label="发送"
              disabled={promptText.trim() === "" || !native}
              onClick={() => void send()}
            >
              <Send aria-hidden="true" />
            </button>
          )}
        </div>
        <AgentToolsDrawer
          native={native}
          activities={tools.activities}
          onCheckRuntime={checkRuntime}
          onReadNote={() => runTool(`read_note(${note.path})`, "read_note", { path: note.path })}
          onListFiles={() => runTool("list_files(Larkpen Notes)", "list_files", { directory: "Larkpen Notes" })}
          onSearch={(query) => runTool(`search_notes(${query})`, "search_notes", { query })}
        />
      </div>
    </div>
  );
}
