// Names and paths of vault entries: the check the new-folder and rename
// prompts show live, the name a rename sends, and where the open note ends
// up after its note or folder was renamed or moved.

export const NAME_EMPTY = "名称不能为空";
export const NAME_REFUSED = "名称不能包含路径符、系统保留字符或以点开头";

// Path separators, the quote and the characters the file systems reserve, and control characters.
const reservedCharacter = /[\\/":*?<>|\u0000-\u001f]/;
const markdownExtension = /\.md$/i;

/** The error a (trimmed) name gets, or nothing when it is acceptable. */
export function checkEntryName(name: string): string | undefined {
  if (name === "") return NAME_EMPTY;
  if (name.startsWith(".") || reservedCharacter.test(name)) return NAME_REFUSED;
  return undefined;
}

/** The last component of a vault path. */
export function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/** A note's file name as the user reads it: without a trailing ".md" in any letter case. */
export function withoutMarkdownExtension(name: string): string {
  return name.replace(markdownExtension, "");
}

/** The name a rename sends: a note keeps being a Markdown file unless the answer already says so. */
export function renamedEntryName(answer: string, isDirectory: boolean): string {
  return isDirectory || markdownExtension.test(answer) ? answer : `${answer}.md`;
}

export interface Relocation {
  /** The item's path before the rename or move. */
  from: string;
  /** Its path afterwards, as the back end answered. */
  to: string;
}

/**
 * The note to keep open after an item was renamed or moved: the item itself
 * when it is the open note, the same note at its new place when the item is
 * a folder that holds it, otherwise the open note unchanged. A note holds no
 * paths below it and a folder is never the open note, so the item's kind
 * follows from the paths.
 */
export function notePathAfter({ from, to }: Relocation, currentPath: string): string {
  if (currentPath === from) return to;
  if (currentPath.startsWith(`${from}/`)) return to + currentPath.slice(from.length);
  return currentPath;
}
