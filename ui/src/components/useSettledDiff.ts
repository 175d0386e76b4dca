// The line diff of the conflict view, kept off the typing path: it is
// computed once per pair of texts, and while the local side changes key by
// key it waits until typing pauses, then compares the newest text afresh.
// A new disk text (the disk was read again) is compared at once.

import { useEffect, useMemo, useRef, useState } from "react";
import { diffLines, splitLines, type DiffLine } from "../model/diff";

/** How long the local text must stay unchanged before the comparison follows it. */
export const DIFF_PAUSE_MS = 250;

export interface Comparison {
  disk: string;
  local: string;
  rows: DiffLine[];
  /** Rows that are not "same". */
  changed: number;
}

function compare(disk: string, diskLines: readonly string[], local: string): Comparison {
  const rows = diffLines(diskLines, splitLines(local));
  return { disk, local, rows, changed: rows.filter((row) => row.kind !== "same").length };
}

/** The comparison to show: that of `disk` and `local`, or of `disk` and an earlier local text while typing goes on. */
export function useSettledDiff(disk: string, local: string): Comparison {
  // The disk side stays while the local side follows the keystrokes: it is split once.
  const diskLines = useMemo(() => splitLines(disk), [disk]);
  const [settled, setSettled] = useState(() => compare(disk, diskLines, local));
  const latest = useRef(local);
  latest.current = local;

  let shown = settled;
  if (settled.disk !== disk) {
    shown = compare(disk, diskLines, local);
    setSettled(shown);
  }

  useEffect(() => {
    if (shown.local === local) return;
    const timer = setTimeout(() => setSettled(compare(disk, diskLines, latest.current)), DIFF_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [disk, diskLines, local, shown]);
  return shown;
}
