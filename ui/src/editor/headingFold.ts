// Folding of heading sections by plain text, for lines the Markdown parser
// gives no fold for (text not parsed yet, "#" lines inside code blocks).

import { foldService } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";

const HEADING = /^(#{1,6})\s/;

function headingLevel(text: string): number {
  const match = HEADING.exec(text);
  return match ? match[1]!.length : 0;
}

/** The section range of the heading on the line from `lineStart` to `lineEnd`, or null. */
export function headingFoldRange(state: EditorState, lineStart: number, lineEnd: number): { from: number; to: number } | null {
  const doc = state.doc;
  const line = doc.lineAt(lineStart);
  const level = headingLevel(line.text);
  if (level === 0) return null;
  let to = doc.length;
  for (let n = line.number + 1; n <= doc.lines; n++) {
    const next = doc.line(n);
    const nextLevel = headingLevel(next.text);
    if (nextLevel > 0 && nextLevel <= level) {
      to = Math.max(lineEnd, next.from - 1);
      break;
    }
  }
  return to > lineEnd ? { from: lineEnd, to } : null;
}

export const headingFold = foldService.of(headingFoldRange);
