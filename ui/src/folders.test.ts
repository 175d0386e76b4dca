// The front end's folders import one way only: the host (app/) above the
// features, the features above the services they share, and within a folder
// a sub-folder and its parent (or two sub-folders) one way too. A folder that
// imports one that imports it back, or any longer loop, fails here, counted
// once between the top folders and once between all folders, sub-folders on
// their own; so does a source that imports test code. Tests are not counted:
// they sit above their folder and may render the whole page or use the
// fixtures in test/.

import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";

const root = __dirname;

/** Every .ts and .tsx file under the folder, as paths relative to the source root. */
function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) ? [relative(root, path)] : [];
  });
}

const SPECIFIER = /(?:\bfrom|\bimport|\bimport\s*\()\s*["'](\.{1,2}\/[^"']*)["']/g;
const ENDINGS = ["", ".ts", ".tsx", "/index.ts", "/index.tsx"];

/** The files a module names in its relative imports, including stylesheets and dynamic imports. */
function importsOf(file: string): string[] {
  const text = readFileSync(join(root, file), "utf8");
  return [...text.matchAll(SPECIFIER)].flatMap(([, specifier]) => {
    const base = resolve(root, dirname(file), specifier!);
    const found = ENDINGS.map((ending) => base + ending).find((path) => existsSync(path) && statSync(path).isFile());
    return found ? [relative(root, found)] : [];
  });
}

/** The first folder of a path; a file at the top (the entry, the shared stylesheets) belongs to none. */
function folderOf(file: string): string | null {
  const parts = file.split(sep);
  return parts.length > 1 ? parts[0]! : null;
}

/** The folder a file sits in, a sub-folder apart from its parent; a file at the top belongs to none. */
function directoryOf(file: string): string | null {
  const folder = dirname(file);
  return folder === "." ? null : folder;
}

const isTestCode = (file: string) => /\.test\.tsx?$/.test(file) || folderOf(file) === "test";

type Import = readonly [from: string, to: string];
type Grouping = (file: string) => string | null;

/**
 * The loops among the folders that the sources' imports make, each as its
 * folders in order with one import per step, so a failure names the files.
 */
function folderLoops(imports: readonly Import[], groupOf: Grouping): string[][] {
  const steps = new Map<string, Map<string, Import>>();
  for (const edge of imports) {
    const [from, to] = edge.map(groupOf);
    if (!from || !to || from === to) continue;
    const out = steps.get(from) ?? new Map<string, Import>();
    if (!out.has(to)) out.set(to, edge);
    steps.set(from, out);
  }
  const loops: string[][] = [];
  const done = new Set<string>();
  const visit = (folder: string, path: string[]) => {
    const seen = path.indexOf(folder);
    if (seen >= 0) {
      const loop = [...path.slice(seen), folder];
      loops.push(loop.slice(1).map((to, i) => `${loop[i]} -> ${to} (${steps.get(loop[i]!)!.get(to)!.join(" imports ")})`));
      return;
    }
    if (done.has(folder)) return;
    for (const next of [...(steps.get(folder)?.keys() ?? [])].sort()) visit(next, [...path, folder]);
    done.add(folder);
  };
  for (const folder of [...steps.keys()].sort()) visit(folder, []);
  return loops;
}

const groupings: [string, Grouping][] = [
  ["top folders", folderOf],
  ["folders and sub-folders", directoryOf],
];

describe("folder imports", () => {
  // Loops found between the top folders, then between all folders.
  test.each<[string, Import[], number, number]>([
    ["one way", [["app/Frame.tsx", "explorer/Panel.tsx"], ["explorer/Panel.tsx", "workspace/workspace.ts"]], 0, 0],
    ["a pair importing each other", [["app/Frame.tsx", "explorer/Panel.tsx"], ["explorer/keyHint.ts", "app/Toolbar.tsx"]], 1, 1],
    [
      "a longer loop",
      [
        ["app/Frame.tsx", "explorer/Panel.tsx"],
        ["explorer/Panel.tsx", "workspace/workspace.ts"],
        ["workspace/workspace.ts", "app/features.ts"],
      ],
      1,
      1,
    ],
    ["within a folder and from the top", [["app/a.ts", "app/b.ts"], ["app/b.ts", "app/a.ts"], ["main.tsx", "app/App.tsx"]], 0, 0],
    [
      "a sub-folder and its parent importing each other",
      [["agent/loader.ts", "agent/runtime/core.ts"], ["agent/runtime/tools.ts", "agent/executor.ts"]],
      0,
      1,
    ],
    ["two sub-folders importing each other", [["agent/a/x.ts", "agent/b/y.ts"], ["agent/b/z.ts", "agent/a/w.ts"]], 0, 1],
    [
      "top folders importing each other through a sub-folder",
      [["app/Frame.tsx", "attachments/voice/Button.tsx"], ["attachments/Panel.tsx", "app/Toolbar.tsx"]],
      1,
      0,
    ],
  ])("the check finds %s", (_, imports, topLoops, allLoops) => {
    expect(folderLoops(imports, folderOf)).toHaveLength(topLoops);
    expect(folderLoops(imports, directoryOf)).toHaveLength(allLoops);
  });

  const sources = sourceFiles(root).filter((file) => !isTestCode(file));
  const imports = sources.flatMap((file) => importsOf(file).map((to): Import => [file, to]));

  test("the check reads the tree", () => {
    expect(imports).toContainEqual(["app/rightPanels.tsx", "explorer/NotesPanel.tsx"]);
    expect(imports).toContainEqual(["app/features.ts", "preview/index.ts"]);
    expect(imports).toContainEqual(["agent/runtimeLoader.ts", "agent/runtime/agentCoreRuntime.ts"]);
  });

  test.each(groupings)("between the %s, none imports one that imports it back, directly or around a loop", (_, groupOf) => {
    expect(folderLoops(imports, groupOf)).toEqual([]);
  });

  test("no source imports test code", () => {
    expect(imports.filter(([, to]) => isTestCode(to))).toEqual([]);
  });
});
