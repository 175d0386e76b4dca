// Labels of links by reference and of footnotes, matched as the renderer
// matches them: case and runs of blanks do not count. Whether `[foo]` or
// `[^1]` in a piece is a reference depends on a definition existing anywhere
// in the body, so a piece is parsed with the definitions it may refer to
// written in front of it. What it may refer to is found by a light scan
// that finds every label the renderer could take (and some more).

/** A label as the renderer compares it. */
export function labelKey(label: string): string {
  return label
    .replace(/[\t\n\r ]+/g, " ")
    .replace(/^ | $/g, "")
    .toLowerCase()
    .toUpperCase();
}

/** What a text may refer to. */
export interface LabelUses {
  /** Labels of links and images by reference, by key, each with a label text as written. */
  links: Map<string, string>;
  /** Footnote calls as they look in text order, by key (a key as often as it is called); not the labels of definitions. */
  calls: string[];
  /** Every label a footnote call may have, by key, with a label text as written. */
  callLabels: Map<string, string>;
}

/** The longest label the renderer takes. */
const LABEL_MAX = 999;

/**
 * Every bracketed text of `text` that holds no other bracket, the label of
 * any link by reference and of any footnote call. Escaped brackets are text,
 * as in the renderer; brackets in code count as well, which finds too many
 * and never too few.
 */
export function labelUses(text: string): LabelUses {
  const uses: LabelUses = { links: new Map(), calls: [], callLabels: new Map() };
  let open = -1;
  for (let i = text.indexOf("["); i >= 0 && i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 92) i++;
    else if (code === 91) open = i;
    else if (code === 93 && open >= 0) {
      addUse(uses, text.slice(open + 1, i), text.charCodeAt(i + 1) === 58);
      open = -1;
    }
  }
  return uses;
}

/** One bracketed text; `colon` when a colon follows, as after the label of a definition. */
function addUse(uses: LabelUses, label: string, colon: boolean): void {
  if (label.length > LABEL_MAX || !/\S/.test(label)) return;
  const key = labelKey(label);
  if (!uses.links.has(key)) uses.links.set(key, label);
  if (label.startsWith("^") && label.length > 1 && !/\s/.test(label)) {
    const call = labelKey(label.slice(1));
    if (!colon) uses.calls.push(call);
    if (!uses.callLabels.has(call)) uses.callLabels.set(call, label.slice(1));
  }
}

/** Labels that a text may define, by the look of its lines. */
export interface LabelDefinitions {
  links: Set<string>;
  footnotes: Set<string>;
}

const definitionLine = /^[ \t>*+\-\d.)]*\[(\^?)((?:[^\\[\]]|\\.)+)\]:/gm;

export function labelDefinitions(text: string): LabelDefinitions {
  const found: LabelDefinitions = { links: new Set(), footnotes: new Set() };
  if (!text.includes("]:")) return found;
  for (const [, note, label] of text.matchAll(definitionLine)) (note ? found.footnotes : found.links).add(labelKey(label!));
  return found;
}

/**
 * Definitions that render nothing, to write in front of a piece: footnotes
 * first (each its own block, so the next line does not continue it), then
 * links by reference, then a blank line. A footnote definition goes on over
 * indented lines after a blank line, so a link definition at the margin
 * ends the last one: when no link is to be defined, one whose label the
 * piece cannot use (a number that its text does not hold). A label is
 * written on one line, which keys it the same.
 */
export function definitionStubs(links: readonly string[], footnotes: readonly string[], text: string): string {
  const oneLine = (label: string) => label.replace(/[\t\n\r ]+/g, " ").replace(/^ | $/g, "");
  let stubs = "";
  for (const label of footnotes) stubs += `[^${oneLine(label)}]: x\n\n`;
  for (const label of links) stubs += `[${oneLine(label)}]: x\n`;
  if (footnotes.length > 0 && links.length === 0) stubs += `[${unusedNumber(text)}]: x\n`;
  return stubs && `${stubs}\n`;
}

/** A number that `text` does not hold: no label of the text can be keyed as it. */
function unusedNumber(text: string): string {
  for (let n = 0; ; n++) if (!text.includes(String(n))) return String(n);
}
