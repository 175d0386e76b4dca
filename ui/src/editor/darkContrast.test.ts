// The dark theme's editor colours, read from the stylesheet, against the
// editor's dark background: every text colour there meets WCAG AA (4.5:1).
import { allStylesheets } from "../test/stylesheets";

const css = allStylesheets().replace(/\/\*[\s\S]*?\*\//g, "");
const rules = [...css.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map((match) => ({
  selectors: match[1]!.split(",").map((selector) => selector.trim()),
  body: match[2]!,
}));

const DARK = 'html[data-theme="dark"]';

/** The value the last rule naming exactly this selector gives the property, or undefined. */
function lastDeclared(selector: string, property: string): string | undefined {
  const pattern = new RegExp(`(?:^|;)\\s*${property}\\s*:\\s*([^;]+)`);
  return rules
    .filter((rule) => rule.selectors.includes(selector))
    .map((rule) => pattern.exec(rule.body)?.[1]?.trim())
    .filter((found): found is string => found !== undefined)
    .at(-1);
}

/**
 * The property's value in the dark theme: a dark override, else the rule itself,
 * its variables resolved as the page does: from the element's own rules, else
 * the dark set, else the light one.
 */
function declared(selector: string, property: string): string {
  const value = lastDeclared(`${DARK} ${selector}`, property) ?? lastDeclared(selector, property);
  if (value === undefined) throw new Error(`no ${property} for ${selector}`);
  return resolved(selector, value);
}

function resolved(selector: string, value: string): string {
  return value.replace(/var\((--[\w-]+)\)/g, (_, name: string) => {
    const found = lastDeclared(selector, name) ?? lastDeclared(DARK, name) ?? lastDeclared(":root", name);
    if (found === undefined) throw new Error(`no ${name} in the theme`);
    return resolved(selector, found);
  });
}

function channels(hex: string): number[] {
  const digits = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(hex)?.[1];
  if (!digits) throw new Error(`not a hex colour: ${hex}`);
  const full = digits.length === 3 ? [...digits].map((digit) => digit + digit).join("") : digits;
  return [0, 2, 4].map((at) => parseInt(full.slice(at, at + 2), 16) / 255);
}

/** WCAG 2 relative luminance. */
function luminance(hex: string): number {
  const [r, g, b] = channels(hex).map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light! + 0.05) / (dark! + 0.05);
}

test.each([
  ["#ffffff", "#000000", 21],
  ["#777777", "#ffffff", 4.48],
])("contrast of %s on %s is %f", (a, b, ratio) => {
  expect(contrast(a, b)).toBeCloseTo(ratio, 2);
});

const background = declared(".editor-pane", "background");

test.each([
  ["the text", ".cm-content"],
  ["the markers", ".tok-meta"],
  ["addresses and task marks", ".tok-url"],
  ["escapes", ".tok-escape"],
  ["comments", ".tok-comment"],
  ["links", ".tok-link"],
  ["headings", ".tok-heading"],
])("in the dark theme %s of the editor meet AA contrast on its background", (_, token) => {
  const colour = declared(`.markdown-editor ${token}`, "color");
  expect(contrast(colour, background)).toBeGreaterThanOrEqual(4.5);
});
