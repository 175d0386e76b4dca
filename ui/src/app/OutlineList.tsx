// The left rail's outline: the top-level headings of the current note. A
// keystroke must not cost a walk over a long note, so the rows follow the
// text once typing pauses; choosing a row reads the offset from the text as
// it is then. Rows are keyed by their place in the outline, so a row whose
// heading stayed the same is not rendered again.

import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { buildOutline, type OutlineNode } from "../model/outline";

/** How long typing must pause before the rows follow the text. */
export const OUTLINE_PAUSE_MS = 200;

interface OutlineRowProps {
  index: number;
  level: number;
  text: string;
  onJump: (index: number) => void;
}

const OutlineRow = memo(function OutlineRow({ index, level, text, onJump }: OutlineRowProps) {
  return (
    <button type="button" style={{ paddingLeft: 8 + (level - 1) * 10 }} onClick={() => onJump(index)}>
      <small>H{level}</small>
      {text}
    </button>
  );
});

/** The heading a row stood for, found again in the outline of the newest text. */
function headingNow(rows: OutlineNode[], index: number, now: OutlineNode[]): OutlineNode | undefined {
  const row = rows[index];
  if (!row) return undefined;
  const same = (node: OutlineNode | undefined) => node?.text === row.text && node.level === row.level;
  return same(now[index]) ? now[index] : (now.find(same) ?? row);
}

export interface OutlineListProps {
  /** The current note's content; give the list a new key when the note changes, so it follows at once. */
  content: string;
  /** Jumps to a heading's offset in the content. */
  onJump: (offset: number) => void;
}

export function OutlineList({ content, onJump }: OutlineListProps) {
  const [shown, setShown] = useState(content);
  useEffect(() => {
    if (shown === content) return;
    const timer = setTimeout(() => setShown(content), OUTLINE_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [content, shown]);
  const rows = useMemo(() => buildOutline(shown), [shown]);
  // The rows keep one handler; it reads the newest text and rows when a row is chosen.
  const latest = useRef({ rows, content, onJump });
  latest.current = { rows, content, onJump };
  const jump = useCallback((index: number) => {
    const { rows: current, content: text, onJump: go } = latest.current;
    const node = headingNow(current, index, buildOutline(text));
    if (node) go(node.offset);
  }, []);
  // The same rows give the same elements, so a keystroke that leaves them alone renders none of them.
  return useMemo(
    () =>
      rows.length === 0 ? (
        <small>暂无标题</small>
      ) : (
        rows.map((node, index) => <OutlineRow key={index} index={index} level={node.level} text={node.text} onJump={jump} />)
      ),
    [rows, jump],
  );
}
