import { applyAppearance } from "./appearance";

type Listener = () => void;

function fakeSystem(dark: boolean) {
  const listeners = new Set<Listener>();
  const query = {
    matches: dark,
    addEventListener: (_: string, fn: Listener) => listeners.add(fn),
    removeEventListener: (_: string, fn: Listener) => listeners.delete(fn),
  };
  window.matchMedia = vi.fn(() => query as unknown as MediaQueryList);
  return {
    listeners,
    switchTo(next: boolean) {
      query.matches = next;
      listeners.forEach((fn) => fn());
    },
  };
}

const base = { editorFont: "sans", editorFontSize: 15, editorLineHeight: 1.9 } as const;
const root = () => document.documentElement;

describe("applyAppearance", () => {
  test.each([
    ["serif", "Georgia, 'Noto Serif SC', 'Noto Serif CJK SC', 'Noto Color Emoji', serif"],
    ["mono", "'SFMono-Regular', Consolas, monospace"],
    ["sans", "'DM Sans', 'Noto Sans CJK SC', 'Noto Color Emoji', system-ui, sans-serif"],
    ["other", "'DM Sans', 'Noto Sans CJK SC', 'Noto Color Emoji', system-ui, sans-serif"],
  ])("font %s", (font, family) => {
    fakeSystem(false);
    applyAppearance({ ...base, theme: "light", editorFont: font as "sans", editorFontSize: 17, editorLineHeight: 2 });
    expect(root().style.getPropertyValue("--editor-font")).toBe(family);
    expect(root().style.getPropertyValue("--editor-font-size")).toBe("17px");
    expect(root().style.getPropertyValue("--editor-line-height")).toBe("2");
  });

  test("fixed themes", () => {
    fakeSystem(true);
    applyAppearance({ ...base, theme: "light" });
    expect(root().dataset.theme).toBe("light");
    applyAppearance({ ...base, theme: "dark" });
    expect(root().dataset.theme).toBe("dark");
  });

  test("system follows the colour scheme until another theme is applied", () => {
    const system = fakeSystem(false);
    applyAppearance({ ...base, theme: "system" });
    expect(root().dataset.theme).toBe("light");
    system.switchTo(true);
    expect(root().dataset.theme).toBe("dark");
    applyAppearance({ ...base, theme: "light" });
    expect(system.listeners.size).toBe(0);
    system.switchTo(true);
    expect(root().dataset.theme).toBe("light");
  });
});
