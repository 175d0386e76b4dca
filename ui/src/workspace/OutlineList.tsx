// The left rail's outline: the top-level headings of the current note. Rows
// are keyed by their place in the outline, not by their offset, so typing
// above the headings re-renders no row whose heading stayed the same.

import { memo, useCallback, useMemo, useRef } from "react";
import { buildOutline } from "../model/note";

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

export interface OutlineListProps {
  content: string;
  /** Jumps to a heading's offset in the content. */
  onJump: (offset: number) => void;
}

export function OutlineList({ content, onJump }: OutlineListProps) {
  const outline = useMemo(() => buildOutline(content), [content]);
  // The rows keep one handler; it reads the newest offsets when a row is chosen.
  const latest = useRef({ outline, onJump });
  latest.current = { outline, onJump };
  const jump = useCallback((index: number) => {
    const node = latest.current.outline[index];
    if (node) latest.current.onJump(node.offset);
  }, []);
  if (outline.length === 0) return <small>暂无标题</small>;
  return outline.map((node, index) => (
    <OutlineRow key={index} index={index} level={node.level} text={node.text} onJump={jump} />
  ));
}
