// @vitest-environment node
// Figures for the explorer's page work in a vault of 20,000 entries (10,000
// folders, 10,000 notes): the note filter per keystroke beside a plain
// Array.filter over the same texts, a keystroke's whole work, and one build
// of the tree. A keystroke should stay inside one frame (16 ms).
import { bench, describe } from "vitest";
import type { VaultEntry } from "../src/api/types";
import { buildEntryTree, visibleRows } from "../src/explorer/entryTree";
import { INITIALLY_EXPANDED } from "../src/explorer/explorerState";
import { filterNotes } from "../src/explorer/noteFilter";
import type { NoteDocument } from "../src/model/note";

const words = ["meeting", "plan", "draft", "garden", "retro", "budget", "travel", "reading", "idea", "review", "notes", "call"];

// A small linear congruential generator, so every run measures the same vault.
let seed = 42;
const next = () => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648);
const pick = () => words[next() % words.length]!;
const sentence = (count: number) => Array.from({ length: count }, pick).join(" ");

function vault(): { entries: VaultEntry[]; notes: NoteDocument[] } {
  const entries: VaultEntry[] = [];
  const notes: NoteDocument[] = [];
  const addNote = (folder: string, index: number) => {
    const name = `Note ${index} ${pick()}.md`;
    const path = `${folder}/${name}`;
    // Times repeat often, so names decide many comparisons.
    const updatedAt = 1_700_000_000_000 + (next() % 500) * 60_000;
    entries.push({ path, name, isDirectory: false, updatedAt });
    // Every note opened once, so bodies are searched too: the dearest case.
    notes.push({ path, title: name.slice(0, -3), kind: "note", updatedAt, tags: [pick(), pick()], content: sentence(80) });
  };
  for (let area = 0; area < 100; area++) {
    const areaPath = `Area ${area}`;
    entries.push({ path: areaPath, name: areaPath, isDirectory: true, updatedAt: 0 });
    addNote(areaPath, area);
    for (let topic = 0; topic < 99; topic++) {
      const topicPath = `${areaPath}/Topic ${topic}`;
      entries.push({ path: topicPath, name: `Topic ${topic}`, isDirectory: true, updatedAt: next() % 3 });
      addNote(topicPath, area * 100 + topic);
    }
  }
  return { entries, notes };
}

const { entries, notes } = vault();
const texts = notes.map((note) => `${note.title}${note.content}${note.tags.join(" ")}`.toLowerCase());
const typed = ["m", "me", "mee", "meet", "meeti", "meetin", "meeting", "meeting p", "meeting pl"];
let keystroke = 0;
const nextText = () => typed[keystroke++ % typed.length]!;
const expanded = new Set([...INITIALLY_EXPANDED, "Area 0", "Area 0/Topic 0"]);

describe(`filter, one keystroke over ${notes.length} notes`, () => {
  filterNotes(notes, "warm up the lower-cased texts");
  bench("baseline: Array.filter over the lower-cased texts", () => {
    const needle = nextText();
    texts.filter((text) => text.includes(needle));
  });
  bench("filterNotes", () => {
    filterNotes(notes, nextText());
  });
});

describe(`filter, first keystroke after a load (${notes.length} new note records)`, () => {
  // Between loads the last list's texts have long been released; filtering an
  // empty list first stands for that, so each run starts without them.
  const fresh = () => notes.map((note) => ({ ...note }));
  bench("baseline: Array.filter, lower-casing every text", () => {
    const needle = nextText();
    fresh().filter((note) => `${note.title}${note.content}${note.tags.join(" ")}`.toLowerCase().includes(needle));
  });
  bench("filterNotes", () => {
    filterNotes([], "release the last list");
    filterNotes(fresh(), nextText());
  });
});

describe(`filter, first keystroke after an edit (one of ${notes.length} records replaced)`, () => {
  let edits = 0;
  const edited = () => {
    const index = edits++ % notes.length;
    const list = notes.slice();
    list[index] = { ...notes[index]!, content: `${notes[index]!.content} edit` };
    return list;
  };
  bench("baseline: Array.filter over the lower-cased texts", () => {
    const list = edited();
    const needle = nextText();
    list.filter((_, index) => texts[index]!.includes(needle));
  });
  bench("filterNotes", () => {
    filterNotes(edited(), nextText());
  });
});

describe(`tree of ${entries.length} entries`, () => {
  // The explorer builds the tree once per listing; a keystroke filters the
  // notes and walks the open rows of that tree.
  const tree = buildEntryTree(entries);
  bench("buildEntryTree of a new listing", () => {
    buildEntryTree(entries);
  });
  bench("one keystroke: filter the notes and lay out the open rows", () => {
    const shown = filterNotes(notes, nextText());
    visibleRows(tree, expanded, new Set(shown.map((note) => note.path)));
  });
});
