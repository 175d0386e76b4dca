// The drawer that runs the vault tools directly and lists what they did.

import { ChevronDown, CircleCheck, CircleX, LoaderCircle } from "lucide-react";
import { useState } from "react";
import type { AgentToolActivity } from "./useToolActivity";

export interface AgentToolsDrawerProps {
  native: boolean;
  activities: AgentToolActivity[];
  onCheckRuntime: () => void;
  onReadNote: () => void;
  onListFiles: () => void;
  onSearch: (query: string) => void;
}

const stateText = { running: "执行中", done: "完成", error: "失败" } as const;
const stateIcon = {
  running: <LoaderCircle aria-hidden="true" />,
  done: <CircleCheck aria-hidden="true" />,
  error: <CircleX aria-hidden="true" />,
};

function resultText(activity: AgentToolActivity): string {
  if (activity.state === "running") return "等待工具结果…";
  return typeof activity.result === "string" ? activity.result : JSON.stringify(activity.result, null, 2);
}

export function AgentToolsDrawer({ native, activities, onCheckRuntime, onReadNote, onListFiles, onSearch }: AgentToolsDrawerProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");

  const submit = () => {
    const trimmed = query.trim();
    if (trimmed === "" || !native) return;
    setQuery("");
    onSearch(trimmed);
  };

  return (
    <section className="agent-diagnostics">
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)}>
        Agent 工具与运行记录
        <ChevronDown aria-hidden="true" className={open ? "open" : undefined} />
      </button>
      {open && (
        <>
          <p className="agent-safety">
            <strong>安全边界已启用</strong>
            路径限制在当前 Vault，写入不会自动执行。
          </p>
          <div className="agent-tools">
            <button type="button" onClick={onCheckRuntime}>
              Runtime 自检
            </button>
            <button type="button" disabled={!native} onClick={onReadNote}>
              读取当前笔记
            </button>
            <button type="button" disabled={!native} onClick={onListFiles}>
              列出笔记文件
            </button>
          </div>
          <form
            className="agent-search"
            onSubmit={(event) => {
              event.preventDefault();
              submit();
            }}
          >
            <input
              type="search"
              value={query}
              placeholder="测试 Vault 搜索工具…"
              aria-label="测试 Vault 搜索工具"
              onChange={(event) => setQuery(event.target.value)}
            />
            <button type="submit" disabled={!native || query.trim() === ""}>
              执行
            </button>
          </form>
          {activities.length === 0 ? (
            <p className="agent-empty">执行工具后，调用参数和结果会显示在这里。</p>
          ) : (
            activities.map((activity, index) => (
              <details key={activity.id} open={index === 0}>
                <summary>
                  <span className={activity.state === "running" ? "agent-state" : `agent-state ${activity.state}`}>
                    {stateIcon[activity.state]}
                  </span>
                  {activity.label} <span>{stateText[activity.state]}</span>
                </summary>
                <pre className="agent-activity">{resultText(activity)}</pre>
              </details>
            ))
          )}
        </>
      )}
    </section>
  );
}
