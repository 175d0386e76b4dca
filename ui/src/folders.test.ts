// The front end's folders import one way only: the host (app/) above the
// features, the features above the services they share. A folder that
// imports one that imports it back, or any longer loop, fails here, as does
// a source that imports test code. Tests are not counted: they sit above
// their folder and may render the whole page or use the fixtures in test/.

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

const isTestCode = (file: string) => /\.test\.tsx?$/.test(file) || folderOf(file) === "test";

type Import = readonly [from: string, to: string];

/**
 * The loops among the folders that the sources' imports make, each as its
 * folders in order with one import per step, so a failure names the files.
 */
function folderLoops(imports: readonly Import[]): string[][] {
  const steps = new Map<string, Map<string, Import>>();
  for (const edge of imports) {
    const [from, to] = edge.map(folderOf);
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

describe("folder imports", () => {
  test.each<[string, Import[], number]>([
    ["one way", [["app/Frame.tsx", "explorer/Panel.tsx"], ["explorer/Panel.tsx", "workspace/workspace.ts"]], 0],
    ["a pair importing each other", [["app/Frame.tsx", "explorer/Panel.tsx"], ["explorer/keyHint.ts", "app/Toolbar.tsx"]], 1],
    [
      "a longer loop",
      [
        ["app/Frame.tsx", "explorer/Panel.tsx"],
        ["explorer/Panel.tsx", "workspace/workspace.ts"],
        ["workspace/workspace.ts", "app/features.ts"],
      ],
      1,
    ],
    ["within a folder and from the top", [["app/a.ts", "app/b.ts"], ["app/b.ts", "app/a.ts"], ["main.tsx", "app/App.tsx"]], 0],
  ])("the check finds %s", (_, imports, loops) => {
    expect(folderLoops(imports)).toHaveLength(loops);
  });

  const sources = sourceFiles(root).filter((file) => !isTestCode(file));
  const imports = sources.flatMap((file) => importsOf(file).map((to): Import => [file, to]));

  test("the check reads the tree", () => {
    expect(imports).toContainEqual(["app/rightPanels.tsx", "explorer/NotesPanel.tsx"]);
    expect(imports).toContainEqual(["app/features.ts", "preview/index.ts"]);
  });

  test("no folder imports one that imports it back, directly or around a loop", () => {
    expect(folderLoops(imports)).toEqual([]);
  });

  test("no source imports test code", () => {
    expect(imports.filter(([, to]) => isTestCode(to))).toEqual([]);
  });
});
