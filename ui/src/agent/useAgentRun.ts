// One agent request at a time: its run number, stop handle and live texts.
// A request is stale once the number has moved on (a stop, a later request,
// the panel closing); from then on nothing of it touches the panel.

import { useCallback, useEffect, useRef, useState } from "react";
import type { WriteApproval } from "./runtime/types";

export interface RunHandle {
  signal: AbortSignal;
  isStale: () => boolean;
  onDelta: (text: string) => void;
  onThinking: (text: string) => void;
}

export type RunOutcome = { ok: true; answer: string } | { ok: false; reason: unknown };

export interface AgentRun {
  busy: boolean;
  liveAnswer: string;
  liveThinking: string;
  /** Runs the work as the panel's request; null when the request went stale. */
  run(work: (handle: RunHandle) => Promise<string>): Promise<RunOutcome | null>;
  stop(): void;
  /** Asks for an approval that the panel answers "not approved" should it close meanwhile. */
  askApproval(ask: () => Promise<WriteApproval>): Promise<WriteApproval>;
}

export function useAgentRun(): AgentRun {
  const [busy, setBusy] = useState(false);
  const [liveAnswer, setLiveAnswer] = useState("");
  const [liveThinking, setLiveThinking] = useState("");
  const runs = useRef(0);
  const stopHandle = useRef<AbortController | null>(null);
  const pendingApproval = useRef<((answer: WriteApproval) => void) | null>(null);

  const settle = useCallback(() => {
    setBusy(false);
    setLiveAnswer("");
    setLiveThinking("");
  }, []);

  const run = useCallback(
    async (work: (handle: RunHandle) => Promise<string>): Promise<RunOutcome | null> => {
      const runNumber = ++runs.current;
      const controller = new AbortController();
      stopHandle.current = controller;
      const isStale = () => runs.current !== runNumber;
      setBusy(true);
      setLiveAnswer("");
      setLiveThinking("");
      let outcome: RunOutcome;
      try {
        outcome = {
          ok: true,
          answer: await work({
            signal: controller.signal,
            isStale,
            onDelta: (text) => !isStale() && setLiveAnswer((live) => live + text),
            onThinking: (text) => !isStale() && setLiveThinking((live) => live + text),
          }),
        };
      } catch (reason) {
        outcome = { ok: false, reason };
      }
      if (stopHandle.current === controller) stopHandle.current = null;
      if (isStale()) return null;
      settle();
      return outcome;
    },
    [settle],
  );

  const stop = useCallback(() => {
    runs.current += 1;
    stopHandle.current?.abort();
    stopHandle.current = null;
    settle();
  }, [settle]);

  const askApproval = useCallback(
    (ask: () => Promise<WriteApproval>) =>
      new Promise<WriteApproval>((resolve, reject) => {
        pendingApproval.current = resolve;
        ask().then(
          (answer) => {
            if (pendingApproval.current === resolve) pendingApproval.current = null;
            resolve(answer);
          },
          reject,
        );
      }),
    [],
  );

  // A request has no panel to report to once the panel is gone: stop it, and
  // answer an approval it waits for with "not approved".
  useEffect(
    () => () => {
      runs.current += 1;
      stopHandle.current?.abort();
      stopHandle.current = null;
      pendingApproval.current?.({ approved: false });
      pendingApproval.current = null;
    },
    [],
  );

  return { busy, liveAnswer, liveThinking, run, stop, askApproval };
}
