// The page's stylesheets read as one text for the tests that check their
// rules: the theme first, then the base, then each feature's sheet.

import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";

const root = join(__dirname, "..");

function cssFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true })
    .flatMap((entry) => {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) return cssFiles(path);
      return entry.name.endsWith(".css") ? [path] : [];
    })
    .sort();
}

const first = ["theme.css", "base.css"];

/** Every stylesheet under the source folder, as paths relative to it. */
export function stylesheetPaths(): string[] {
  const found = cssFiles(root).map((path) => relative(root, path));
  return [...first.filter((name) => found.includes(name)), ...found.filter((name) => !first.includes(name))];
}

/** The text of every stylesheet, in that order. */
export function allStylesheets(): string {
  return stylesheetPaths()
    .map((path) => readFileSync(join(root, path), "utf8"))
    .join("\n");
}
