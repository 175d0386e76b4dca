import { CLOUD_API_BASE, defaultShortcuts, type AppSettings } from "../model/settings";
import { SETTINGS_STORAGE_KEY, loadSettings, saveSettings } from "./record";
import { defaultSettings, settingKeys, validateSettings } from "./schema";

const storageWith = (value: string | null) => ({ getItem: (key: string) => (key === SETTINGS_STORAGE_KEY ? value : null) });

describe("loadSettings", () => {
  test.each([
    ["absent", null],
    ["not JSON", "{oops"],
    ["JSON null", "null"],
    ["a number", "5"],
    ["an array", "[1]"],
  ])("%s gives the defaults", (_name, stored) => {
    expect(loadSettings(storageWith(stored))).toEqual(defaultSettings);
  });

  test("defaults in key order", () => {
    expect(Object.keys(loadSettings(storageWith(null)))).toEqual(settingKeys);
    // A setting added later may go anywhere; these keep their order.
    const stored = [
      "noteDirectory", "dailyDirectory", "dateFormat", "untitledFormat", "frontmatter", "autosaveDelay", "theme",
      "editorFont", "editorFontSize", "editorLineHeight", "shortcuts", "language", "aiProvider", "aiBaseUrl", "aiModel",
      "aiMaxOutputTokens",
    ];
    expect(settingKeys.filter((key) => stored.includes(key))).toEqual(stored);
    expect(defaultSettings).toMatchObject({
      noteDirectory: "Larkpen Notes", dailyDirectory: "Larkpen Notes/Daily", dateFormat: "YYYY-MM-DD",
      untitledFormat: "未命名笔记", frontmatter: true, autosaveDelay: 500, theme: "system", editorFont: "sans",
      editorFontSize: 15, editorLineHeight: 1.9, language: "system", aiProvider: "larkpen", aiBaseUrl: CLOUD_API_BASE,
      aiModel: "larkpen-default", aiMaxOutputTokens: 4096,
    });
    expect(new URL(CLOUD_API_BASE)).toMatchObject({ protocol: "https:", pathname: "/api" });
  });

  test("the legacy provider migrates to the cloud, tokens stay", () => {
    const stored = { aiProvider: "brisel", aiBaseUrl: "https://x.example/v1", aiModel: "custom-model", aiMaxOutputTokens: 200000 };
    const settings = loadSettings(storageWith(JSON.stringify(stored)));
    expect(settings).toMatchObject({ aiProvider: "larkpen", aiBaseUrl: CLOUD_API_BASE, aiModel: "larkpen-default", aiMaxOutputTokens: 200000 });
    expect(validateSettings(settings)).toEqual({ aiMaxOutputTokens: "aiTokenRange" });
  });

  test("shortcuts merge key by key", () => {
    const stored = { shortcuts: { bold: "Mod-Shift-b", extra: "Alt-e" } };
    const settings = loadSettings(storageWith(JSON.stringify(stored)));
    expect(settings.shortcuts).toEqual({ ...defaultShortcuts, bold: "Mod-Shift-b", extra: "Alt-e" });
  });

  test("values are used unchanged and extra keys follow the known ones", () => {
    const settings = loadSettings(storageWith(JSON.stringify({ zzz: 1, theme: "neon", autosaveDelay: "9" })));
    expect(settings.theme).toBe("neon");
    expect(settings.autosaveDelay).toBe("9");
    expect(Object.keys(settings).at(-1)).toBe("zzz");
  });

  test("loaded records never share the defaults' shortcut map", () => {
    const settings = loadSettings(storageWith(null));
    settings.shortcuts.bold = "Mod-q";
    expect(defaultSettings.shortcuts.bold).toBe("Mod-b");
  });
});

describe("saveSettings", () => {
  test("writes compact JSON that loads back", () => {
    const settings = { ...defaultSettings, theme: "dark" } as AppSettings;
    saveSettings(settings);
    const text = localStorage.getItem(SETTINGS_STORAGE_KEY) ?? "";
    expect(text).toBe(JSON.stringify(settings));
    expect(loadSettings()).toEqual(settings);
  });

  test("a storage that refuses the write throws", () => {
    const storage = { setItem: () => { throw new Error("quota"); } };
    expect(() => saveSettings({ ...defaultSettings } as AppSettings, storage)).toThrow("quota");
  });
});
