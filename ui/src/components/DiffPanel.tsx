import { useState, type UIEvent } from "react";
import type { DiffLine } from "../model/diff";
import { useSettledDiff } from "./useSettledDiff";
import "./diffPanel.css";

export interface DiffPanelProps {
  disk: string;
  local: string;
}

/** The height of a row of one line (10 px type, line height 1.6, 1 px above and below); wrapped rows are taller. */
export const DIFF_ROW_HEIGHT = 18;
/** What the grid shows below the panel's header when it has not been measured yet. */
const DEFAULT_VIEWPORT = 194;
/** Rows rendered beyond each edge of the visible part, so a scroll step never shows a gap. */
const OVERSCAN = 20;

/**
 * The rows to render for a scroll position: every row is at least one line
 * high, so these always fill the view. A position past the end (the rows
 * just became fewer) shows the last rows.
 */
export function visibleRows(count: number, scrollTop: number, viewport: number): { first: number; last: number } {
  const visible = Math.ceil(viewport / DIFF_ROW_HEIGHT);
  const top = Math.min(Math.floor(scrollTop / DIFF_ROW_HEIGHT), Math.max(0, count - visible));
  return { first: Math.max(0, top - OVERSCAN), last: Math.min(count, top + visible + OVERSCAN) };
}

function RowPair({ row }: { row: DiffLine }) {
  return (
    <div className="diff-row-pair">
      <pre className={row.kind === "remove" ? "removed" : row.kind === "add" ? "empty" : "same"}>
        <span>{row.oldLine ?? ""}</span>
        {row.kind === "add" ? "" : row.text}
      </pre>
      <pre className={row.kind === "add" ? "added" : row.kind === "remove" ? "empty" : "same"}>
        <span>{row.newLine ?? ""}</span>
        {row.kind === "remove" ? "" : row.text}
      </pre>
    </div>
  );
}

/**
 * Two-column comparison of the disk text with the text the save wanted to
 * write. Only the rows near the visible part are rendered; spacers stand in
 * for the others, so a long note costs no more than a short one. The local
 * side follows typing once it pauses, never holding up a keystroke.
 */
export function DiffPanel({ disk, local }: DiffPanelProps) {
  const { rows, changed } = useSettledDiff(disk, local);
  const [view, setView] = useState({ top: 0, height: DEFAULT_VIEWPORT });
  const { first, last } = visibleRows(rows.length, view.top, view.height);
  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const { scrollTop, clientHeight } = event.currentTarget;
    setView({ top: scrollTop, height: clientHeight || DEFAULT_VIEWPORT });
  };

  return (
    <section className="diff-panel">
      <header>
        <strong>版本差异</strong>
        <span>{changed} 行发生变化</span>
        <div className="diff-legend">
          <span>
            <i className="removed" />
            磁盘版本
          </span>
          <span>
            <i className="added" />
            当前编辑版本
          </span>
        </div>
      </header>
      <div className="diff-columns" onScroll={onScroll}>
        <div className="diff-title">磁盘版本</div>
        <div className="diff-title">当前编辑版本</div>
        {first > 0 && <div className="diff-spacer" style={{ height: first * DIFF_ROW_HEIGHT }} />}
        {rows.slice(first, last).map((row, offset) => (
          <RowPair key={`${first + offset}-${row.kind}`} row={row} />
        ))}
        {last < rows.length && <div className="diff-spacer" style={{ height: (rows.length - last) * DIFF_ROW_HEIGHT }} />}
      </div>
    </section>
  );
}
