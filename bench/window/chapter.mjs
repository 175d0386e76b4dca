// A long note made like a writer's chapter, for the window benchmarks:
// headings, prose with emphasis, code and note links, lists with fenced code
// inside their items, tables, tasks, images now and then, footnotes (some of
// several paragraphs, some defined where they are called, the rest at the
// end) and reference-style links with their definitions, and a `]:` inside a
// code block. The same size always gives the same text.
//
// Every prose paragraph is one line ending in "So ended entry S.P." (S the
// section, P the paragraph), so a benchmark can find a paragraph that nothing
// was typed into yet and tell its line apart from every other.

const WORDS = (
  "the morning light fell across the harbour while the old ferry waited at the pier and " +
  "nobody on the quay seemed to notice how the gulls circled lower each hour as if they " +
  "knew something about the weather that the fishermen had not yet admitted to themselves " +
  "so she wrote it all down in the margin of the ledger before the ink could dry"
).split(" ");

/** A small deterministic generator, so every run types into the same text. */
function randomFrom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

/** The line that ends every prose paragraph; `PARAGRAPH_END` finds it and what it names. */
export const paragraphEnd = (section, paragraph) => `So ended entry ${section}.${paragraph}.`;
export const PARAGRAPH_END = /So ended entry \d+\.\d+\.$/;
/** The chapter's last line, which a preview has rendered once it is filled in. */
export const CHAPTER_END = "The chapter ends here, at the last page of the draft.";

/**
 * About `bytes` of chapter (at least one section). `title` becomes the
 * note's title heading, which the editor and the preview leave out.
 */
export function chapterText(bytes, title = "Chapter") {
  const random = randomFrom(bytes);
  const words = (count) => Array.from({ length: count }, () => WORDS[Math.floor(random() * WORDS.length)]).join(" ");
  const sentence = () => {
    const text = words(8 + Math.floor(random() * 10));
    return `${text[0].toUpperCase()}${text.slice(1)}.`;
  };
  const lateNotes = [];
  let footnote = 0;
  const parts = [`# ${title}`, ""];
  let size = 0;
  for (let section = 0; size < bytes || section === 0; section++) {
    const lines = [];
    const prose = (paragraph, extra = "") => {
      const inline = [
        `**${words(2)}**`,
        `_${words(3)}_`,
        `\`${WORDS[section % WORDS.length]}()\``,
        section % 7 === 0 ? `[[Place ${section}]]` : `[[People/Ann ${section % 13}|Ann]]`,
      ][(section + paragraph) % 4];
      return `${sentence()} ${sentence()} ${words(5)} ${inline} ${words(6)}.${extra} ${sentence()} ${sentence()} ${paragraphEnd(section, paragraph)}`;
    };
    lines.push(`## ${section + 1}. ${sentence().slice(0, -1)}`, "");
    // A footnote every third section: defined right after its paragraph, or with the others at the end.
    if (section % 3 === 0) {
      footnote += 1;
      const definition =
        footnote % 4 === 0
          ? [`[^${footnote}]: ${sentence()}`, "", `    ${sentence()} ${sentence()}`, "", `    ${sentence()}`]
          : [`[^${footnote}]: ${sentence()} ${sentence()}`];
      lines.push(prose(1, `[^${footnote}]`), "");
      (footnote % 2 === 0 ? lateNotes : lines).push(...definition, "");
    } else {
      lines.push(prose(1), "");
    }
    // A reference-style link every fourth section, its definition below the section.
    const reference = section % 4 === 1 ? ` See [the harbour records][records-${section}] for the dates.` : "";
    lines.push(prose(2, reference), "");
    lines.push(
      `- ${sentence()}`,
      `- ${sentence()} The tally runs:`,
      "",
      "  ```python",
      "  for row in rows:",
      "      if row[0]:",
      `          tally[row[1]] += ${section}`,
      "  ```",
      "",
      `- [ ] ${words(4)} before the review`,
      `- [x] ${words(3)} sent to the editor`,
      "",
    );
    if (section % 2 === 0) {
      lines.push("| Name | Place | Pages |", "| --- | --- | --- |");
      for (let row = 0; row < 4; row++) lines.push(`| ${words(1)} ${row} | ${words(2)} | ${section * 4 + row} |`);
      lines.push("");
    }
    if (section % 5 === 2) lines.push(`![Sketch of the quay, part ${section}](images/quay-${section}.png)`, "");
    if (section % 9 === 4) lines.push(`![[harbour-${section}.jpg]]`, "");
    lines.push(prose(3), "");
    if (reference) lines.push(`[records-${section}]: https://archive.example.org/harbour/${section} "Harbour records ${section}"`, "");
    const part = lines.join("\n");
    parts.push(part);
    size += part.length + 1;
  }
  parts.push("## Notes", "", ...lateNotes, CHAPTER_END, "");
  return parts.join("\n");
}
