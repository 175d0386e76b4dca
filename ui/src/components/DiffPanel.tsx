import { useMemo } from "react";
import { lineDiff } from "../model/diff";

export interface DiffPanelProps {
  disk: string;
  local: string;
}

/** Two-column comparison of the disk text with the text the save wanted to write. */
export function DiffPanel({ disk, local }: DiffPanelProps) {
  const rows = useMemo(() => lineDiff(disk, local), [disk, local]);
  const changed = rows.filter((row) => row.kind !== "same").length;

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
      <div className="diff-columns">
        <div className="diff-title">磁盘版本</div>
        <div className="diff-title">当前编辑版本</div>
        {rows.map((row, index) => (
          <div className="diff-row-pair" key={`${index}-${row.kind}`}>
            <pre className={row.kind === "remove" ? "removed" : row.kind === "add" ? "empty" : "same"}>
              <span>{row.oldLine ?? ""}</span>
              {row.kind === "add" ? "" : row.text}
            </pre>
            <pre className={row.kind === "add" ? "added" : row.kind === "remove" ? "empty" : "same"}>
              <span>{row.newLine ?? ""}</span>
              {row.kind === "remove" ? "" : row.text}
            </pre>
          </div>
        ))}
      </div>
    </section>
  );
}
