// The note document model: a note file taken apart into front matter, tags,
// title and the body the editor shows, and put back together on every save.
// Pure text functions; positions are UTF-16 code units, the editor's unit.

export type NoteKind = "daily" | "note";

export interface NoteDocument {
  path: string;
  title: string;
  kind: NoteKind;
  updatedAt: number;
  tags: string[];
  content: string;
  frontmatter?: string;
  titleHeading?: boolean;
  dailyPrefix?: string;
}

export interface FrontMatterParts {
  frontmatter?: string;
  tags: string[];
  content: string;
  dailyPrefix?: string;
}

export interface ParsedNote extends FrontMatterParts {
  title: string;
  titleHeading: boolean;
}

export interface DailySplit {
  content: string;
  dailyPrefix?: string;
}

export interface SpacedInsertion {
  from: number;
  insert: string;
  cursor: number;
}

export type SerializableNote = Pick<
  NoteDocument,
  "title" | "tags" | "content" | "frontmatter" | "titleHeading" | "dailyPrefix"
>;

/** Unicode White_Space, not JavaScript's \s (which adds U+FEFF and drops U+0085), for patterns with the "u" flag. */
export const WS = "\\p{White_Space}";
const leadingWs = new RegExp(`^${WS}+`, "u");
const trailingWs = new RegExp(`${WS}+$`, "u");
// The key's letter case is ASCII only: with the "i" and "u" flags together "ſ" (U+017F) would match "s".
const tagsLineTest = new RegExp(`^[Tt][Aa][Gg][Ss]${WS}*:`, "u");
const blockItemTest = new RegExp(`^${WS}*-${WS}+.+`, "u");
const blockItemHead = new RegExp(`^${WS}*-${WS}+`, "u");
const listLineTest = new RegExp(`^${WS}*-${WS}`, "u");
const blankOnly = new RegExp(`^${WS}*$`, "u");
const timeHeading = /^## [0-9]{2}:[0-9]{2}$/;

export function trimWs(text: string): string {
  return trimEndWs(text.replace(leadingWs, ""));
}

export function trimEndWs(text: string): string {
  return text.replace(trailingWs, "");
}

export function normalizeLineBreaks(text: string): string {
  return text.replace(/\r\n/g, "\n");
}

function isQuote(ch: string | undefined): boolean {
  return ch === '"' || ch === "'";
}

function stripQuotes(text: string): string {
  let out = text;
  if (isQuote(out[0])) out = out.slice(1);
  if (out.length > 0 && isQuote(out[out.length - 1])) out = out.slice(0, -1);
  return out;
}

function decodeJsonString(piece: string): string | undefined {
  if (piece.length < 2 || piece[0] !== '"' || piece[piece.length - 1] !== '"') return undefined;
  try {
    const value: unknown = JSON.parse(piece);
    return typeof value === "string" ? value : undefined;
  } catch {
    return undefined;
  }
}

function unique(tags: string[]): string[] {
  return [...new Set(tags)];
}

function readTags(frontmatter: string): string[] {
  const lines = frontmatter.split("\n");
  const index = lines.findIndex((line) => tagsLineTest.test(line));
  if (index < 0) return [];
  const line = lines[index] ?? "";
  const value = trimWs(line.slice(line.indexOf(":") + 1));

  if (value.startsWith("[") && value.endsWith("]") && value.length >= 2) {
    const tags: string[] = [];
    for (const raw of value.slice(1, -1).split(",")) {
      const piece = trimWs(raw);
      const tag = decodeJsonString(piece) ?? stripQuotes(piece);
      if (tag !== "") tags.push(tag);
    }
    return unique(tags);
  }

  if (value !== "") {
    const tags = value
      .split(/[ ,]+/)
      .map((piece) => (piece.startsWith("#") ? piece.slice(1) : piece))
      .filter((piece) => piece !== "");
    return unique(tags);
  }

  const tags: string[] = [];
  for (const item of lines.slice(index + 1)) {
    if (!blockItemTest.test(item)) break;
    let tag = stripQuotes(trimWs(item.replace(blockItemHead, "")));
    if (tag.startsWith("#")) tag = tag.slice(1);
    tags.push(tag);
  }
  return unique(tags);
}

/** Takes a note text apart into its front matter, tags and body. */
export function parseFrontMatter(text: string, daily = false): FrontMatterParts {
  const normalized = normalizeLineBreaks(text);
  let body = normalized;
  let frontmatter: string | undefined;

  if (normalized.startsWith("---\n")) {
    const close = normalized.indexOf("\n---\n", 4);
    if (close >= 4) {
      frontmatter = normalized.slice(4, close);
      body = normalized.slice(close + 5);
      if (body.startsWith("\n")) body = body.slice(1);
    }
  }

  const split = splitDailyNote(body, daily);
  const parts: FrontMatterParts = {
    tags: frontmatter === undefined ? [] : readTags(frontmatter),
    content: split.content,
  };
  if (frontmatter !== undefined) parts.frontmatter = frontmatter;
  if (split.dailyPrefix !== undefined) parts.dailyPrefix = split.dailyPrefix;
  return parts;
}

/**
 * Sets aside a daily note's body up to and including its last time heading
 * ("## HH:MM" followed by an empty line), so only the latest entry is edited.
 */
export function splitDailyNote(body: string, daily: boolean): DailySplit {
  if (!daily) return { content: body };
  const lines = body.split("\n");
  let last = -1;
  for (let i = 0; i + 1 < lines.length; i++) {
    if (timeHeading.test(lines[i] ?? "") && lines[i + 1] === "") last = i;
  }
  if (last < 0) return { content: body };

  // Offset of the empty line after the heading, then past its line feed if any.
  let end = 0;
  for (let i = 0; i <= last; i++) end += (lines[i] ?? "").length + 1;
  if (last + 2 < lines.length) end += 1;
  return { dailyPrefix: body.slice(0, end), content: trimEndWs(body.slice(end)) };
}

/** Reads a regular note: front matter, tags, and the title heading above the body. */
export function parseNote(text: string): ParsedNote {
  const parts = parseFrontMatter(text, false);
  const source = parts.content.endsWith("\n") ? parts.content.slice(0, -1) : parts.content;
  const lines = source.split("\n");
  const candidate = lines.findIndex((line) => line.startsWith("# "));
  const above = candidate < 0 ? [] : lines.slice(0, candidate);

  if (candidate >= 0 && above.every((line) => blankOnly.test(line))) {
    let content = lines.slice(candidate + 1).join("\n");
    if (content.startsWith("\n")) content = content.slice(1);
    return {
      ...parts,
      title: trimWs((lines[candidate] ?? "").slice(2)),
      titleHeading: true,
      content: trimEndWs(content),
    };
  }
  return { ...parts, title: "", titleHeading: false };
}

function tagsLine(tags: string[]): string {
  return `tags: [${tags.map((tag) => JSON.stringify(tag)).join(", ")}]`;
}

/** Puts a note's parts back together into the text written to disk. */
export function serializeNote(doc: SerializableNote): string {
  let body: string;
  if (doc.dailyPrefix !== undefined) {
    body = doc.dailyPrefix + doc.content + (doc.content !== "" ? "\n" : "");
  } else if (doc.titleHeading === true) {
    const title = trimWs(doc.title) || "Untitled";
    body = `# ${title}${doc.content !== "" ? `\n\n${doc.content}` : ""}\n`;
  } else {
    body = doc.content;
  }

  if (doc.frontmatter === undefined && doc.tags.length === 0) return body;

  const lines = (doc.frontmatter ?? "").split("\n");
  const index = lines.findIndex((line) => tagsLineTest.test(line));
  if (index >= 0) {
    let end = index + 1;
    while (end < lines.length && listLineTest.test(lines[end] ?? "")) end++;
    lines.splice(index, end - index, tagsLine(doc.tags));
  } else {
    lines.push(tagsLine(doc.tags));
  }
  return `---\n${lines.join("\n")}\n---\n\n${body}`;
}

/** The text of a new note with an empty front matter. */
export function newNoteText(content: string, tags: string[] = []): string {
  return serializeNote({ title: "Untitled", tags, content, frontmatter: "", titleHeading: false });
}

const pad2 = (value: number) => String(value).padStart(2, "0");

/** Replaces YYYY, MM, DD, HH, mm and ss with the local date and time. */
export function formatDatePattern(date: Date, pattern: string): string {
  const tokens: [string, () => string][] = [
    ["YYYY", () => String(date.getFullYear())],
    ["MM", () => pad2(date.getMonth() + 1)],
    ["DD", () => pad2(date.getDate())],
    ["HH", () => pad2(date.getHours())],
    ["mm", () => pad2(date.getMinutes())],
    ["ss", () => pad2(date.getSeconds())],
  ];
  let out = "";
  let i = 0;
  outer: while (i < pattern.length) {
    for (const [token, value] of tokens) {
      if (pattern.startsWith(token, i)) {
        out += value();
        i += token.length;
        continue outer;
      }
    }
    out += pattern[i];
    i++;
  }
  return out;
}

const asciiAlnum = /^[A-Za-z0-9]$/;

function isAsciiAlnum(ch: string | undefined): boolean {
  return ch !== undefined && asciiAlnum.test(ch);
}

/** Where and what to insert so the new text does not run into ASCII words beside it. */
export function spacedInsertion(text: string, position: number | null, insert: string): SpacedInsertion {
  const point = position === null ? text.length : Math.min(Math.max(position, 0), text.length);
  const front = isAsciiAlnum(text[point - 1]) && isAsciiAlnum(insert[0]) ? " " : "";
  const back = isAsciiAlnum(insert[insert.length - 1]) && isAsciiAlnum(text[point]) ? " " : "";
  return { from: point, insert: front + insert + back, cursor: point + front.length + insert.length };
}

export function insertWithSpacing(text: string, position: number | null, insert: string): string {
  const at = spacedInsertion(text, position, insert);
  return text.slice(0, at.from) + at.insert + text.slice(at.from);
}
