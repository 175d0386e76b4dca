// The drawer's activity list: every tool run it started, newest first. Not
// stored; it ends with the panel.

import { useCallback, useState } from "react";
import { errorText } from "../api/bridge";

export interface AgentToolActivity {
  id: string;
  label: string;
  state: "running" | "done" | "error";
  result?: unknown;
}

export function useToolActivity() {
  const [activities, setActivities] = useState<AgentToolActivity[]>([]);

  const track = useCallback(async (label: string, work: () => Promise<unknown>) => {
    const id = crypto.randomUUID();
    const finish = (change: Partial<AgentToolActivity>) =>
      setActivities((list) => list.map((activity) => (activity.id === id ? { ...activity, ...change } : activity)));
    setActivities((list) => [{ id, label, state: "running" }, ...list]);
    try {
      finish({ state: "done", result: await work() });
    } catch (reason) {
      finish({ state: "error", result: errorText(reason) });
    }
  }, []);

  return { activities, track };
}
