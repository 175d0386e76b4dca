// Line comparison of a note's disk text with the text a save wanted to write.

export type DiffKind = "same" | "add" | "remove";

export interface DiffLine {
  kind: DiffKind;
  oldLine?: number;
  newLine?: number;
  text: string;
}

/** Above this many line pairs the table would cost too much; compare by position instead. */
export const DIFF_TABLE_LIMIT = 160_000;

/** The lines of a text, carriage return plus line feed read as a line feed. */
export function splitLines(text: string): string[] {
  return (text.includes("\r") ? text.replace(/\r\n/g, "\n") : text).split("\n");
}

/** Position-by-position comparison; at each position the removal comes first. */
export function positionalDiff(disk: readonly string[], local: readonly string[]): DiffLine[] {
  const rows: DiffLine[] = [];
  const count = Math.max(disk.length, local.length);
  for (let k = 0; k < count; k++) {
    const oldText = disk[k];
    const newText = local[k];
    if (oldText !== undefined && newText !== undefined && oldText === newText) {
      rows.push({ kind: "same", oldLine: k + 1, newLine: k + 1, text: oldText });
      continue;
    }
    if (oldText !== undefined) rows.push({ kind: "remove", oldLine: k + 1, text: oldText });
    if (newText !== undefined) rows.push({ kind: "add", newLine: k + 1, text: newText });
  }
  return rows;
}

/** Longest-common-subsequence diff; ties go to the addition. */
export function lineDiff(diskText: string, localText: string): DiffLine[] {
  return diffLines(splitLines(diskText), splitLines(localText));
}

/** The comparison of two texts already split into lines, for a caller that keeps one side's lines. */
export function diffLines(disk: readonly string[], local: readonly string[]): DiffLine[] {
  const m = disk.length;
  const n = local.length;
  if (m * n > DIFF_TABLE_LIMIT) return positionalDiff(disk, local);

  const width = n + 1;
  const table = new Uint32Array((m + 1) * width);
  const at = (i: number, j: number) => table[i * width + j] ?? 0;
  for (let i = m - 1; i >= 0; i--) {
    for (let j = n - 1; j >= 0; j--) {
      table[i * width + j] = disk[i] === local[j] ? at(i + 1, j + 1) + 1 : Math.max(at(i + 1, j), at(i, j + 1));
    }
  }

  const rows: DiffLine[] = [];
  let i = 0;
  let j = 0;
  while (i < m || j < n) {
    if (i < m && j < n && disk[i] === local[j]) {
      rows.push({ kind: "same", oldLine: i + 1, newLine: j + 1, text: disk[i] ?? "" });
      i++;
      j++;
    } else if (j < n && (i >= m || at(i, j + 1) >= at(i + 1, j))) {
      rows.push({ kind: "add", newLine: j + 1, text: local[j] ?? "" });
      j++;
    } else {
      rows.push({ kind: "remove", oldLine: i + 1, text: disk[i] ?? "" });
      i++;
    }
  }
  return rows;
}
