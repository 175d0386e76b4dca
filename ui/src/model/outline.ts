// A note's outline: the tree of its Markdown headings, each with its offset
// in UTF-16 units.

import { trimWs, WS } from "./note";

export interface OutlineNode {
  id: string;
  text: string;
  level: number;
  offset: number;
  children: OutlineNode[];
}

const headingHead = new RegExp(`^(#{1,6})${WS}+`, "u");
const closingRun = new RegExp(`${WS}*#*$`, "u");

function headingOf(line: string): { level: number; text: string } | undefined {
  const head = headingHead.exec(line);
  if (!head) return undefined;
  const rest = line.slice(head[0].length);
  if (rest === "") return undefined;
  // The closing run of "#" goes, but the text keeps at least its first character.
  const kept = rest.replace(closingRun, "") || rest.slice(0, 1);
  return { level: (head[1] ?? "").length, text: trimWs(kept) };
}

/** How many line feeds stand in the text from `from` up to (not including) `to`. */
function lineFeedsBetween(text: string, from: number, to: number): number {
  let count = 0;
  for (let at = text.indexOf("\n", from); at !== -1 && at < to; at = text.indexOf("\n", at + 1)) count++;
  return count;
}

/**
 * The heading tree of a text, with each heading's offset in UTF-16 units.
 * It runs on every keystroke of a note, so it jumps from one line that
 * begins with "#" to the next instead of taking every line apart.
 */
export function buildOutline(text: string): OutlineNode[] {
  const roots: OutlineNode[] = [];
  const stack: OutlineNode[] = [];
  let index = 0;
  let counted = 0;
  let offset = text.startsWith("#") ? 0 : text.indexOf("\n#");
  if (offset > 0) offset += 1;
  while (offset !== -1) {
    index += lineFeedsBetween(text, counted, offset);
    counted = offset;
    const end = text.indexOf("\n", offset);
    const heading = headingOf(text.slice(offset, end === -1 ? text.length : end));
    if (heading) {
      const node: OutlineNode = { id: `${offset}-${index}`, text: heading.text, level: heading.level, offset, children: [] };
      while (stack.length > 0 && (stack[stack.length - 1]?.level ?? 0) >= node.level) stack.pop();
      const parent = stack[stack.length - 1];
      if (parent) parent.children.push(node);
      else roots.push(node);
      stack.push(node);
    }
    const next = end === -1 ? -1 : text.indexOf("\n#", end);
    offset = next === -1 ? -1 : next + 1;
  }
  return roots;
}
