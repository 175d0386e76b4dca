// The pre-pass that turns the vault's own link forms into ordinary Markdown
// before rendering: embeds and relative images become "vault-image:" images,
// double-bracket links become "wikilink:" links. Code is left as written.
// Every replacement is recorded, so an offset in the rendered text can be
// traced back to the note's body (the task checkboxes need that).

import { codeRegions, crossesRegion } from "./codeRegions";
import { encodeVaultTarget, VAULT_IMAGE_SCHEME, WIKILINK_SCHEME } from "./links";

/** One replaced span: where it was in a pass's input and where its replacement is in the output. */
interface Edit {
  inStart: number;
  inEnd: number;
  outStart: number;
  outEnd: number;
}

export interface Rewritten {
  /** The Markdown handed to the renderer. */
  text: string;
  /** The body offset that an offset in `text` came from; inside a replacement, the replaced span's start. */
  sourceOffset(offset: number): number;
}

type Replacer = (match: string, groups: (string | undefined)[]) => string;

const embed = /!\[\[([^\]]+)\]\]/g;
const relativeImage = /!\[([^\]]*)\]\((?!http:|https:|data:|vault-image:)([^)\s]+)(?:\s+"[^"]*")?\)/g;
const wikiLink = /(?<!!)\[\[([^\]|]+)(?:\|([^\]]+))?\]\]/g;

const passes: [RegExp, Replacer][] = [
  [embed, (_, [inner = ""]) => `![${inner}](${VAULT_IMAGE_SCHEME}${encodeVaultTarget(inner)})`],
  [relativeImage, (_, [alt = "", address = ""]) => `![${alt}](${VAULT_IMAGE_SCHEME}${encodeVaultTarget(address)})`],
  [wikiLink, (_, [target = "", label]) => `[${label ?? target}](${WIKILINK_SCHEME}${encodeVaultTarget(target)})`],
];

function runPass(input: string, pattern: RegExp, replace: Replacer, edits: Edit[]): string {
  let regions: ReturnType<typeof codeRegions> | undefined;
  let delta = 0;
  return input.replace(pattern, (match: string, ...rest: unknown[]) => {
    const offset = rest[rest.length - 2] as number;
    const end = offset + match.length;
    regions ??= codeRegions(input);
    if (crossesRegion(regions, offset, end)) return match;
    const out = replace(match, rest.slice(0, -2) as (string | undefined)[]);
    edits.push({ inStart: offset, inEnd: end, outStart: offset + delta, outEnd: offset + delta + out.length });
    delta += out.length - match.length;
    return out;
  });
}

function throughEdits(edits: readonly Edit[], offset: number): number {
  let low = 0;
  let high = edits.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (edits[mid]!.outStart <= offset) low = mid + 1;
    else high = mid;
  }
  const edit = edits[low - 1];
  if (!edit) return offset;
  return offset < edit.outEnd ? edit.inStart : offset - edit.outEnd + edit.inEnd;
}

/** The pre-pass with its offset map; the three replacements run one after the other. */
export function rewriteBody(body: string): Rewritten {
  const editsPerPass: Edit[][] = [];
  let text = body;
  for (const [pattern, replace] of passes) {
    const edits: Edit[] = [];
    text = runPass(text, pattern, replace, edits);
    editsPerPass.push(edits);
  }
  return {
    text,
    sourceOffset: (offset) => editsPerPass.reduceRight((at, edits) => throughEdits(edits, at), offset),
  };
}

/** The body rewritten for the renderer. */
export function rewriteVaultLinks(body: string): string {
  return rewriteBody(body).text;
}
