import {
  CLOUD_API_BASE,
  OPENAI_API_BASE,
  SETTINGS_STORAGE_KEY,
  applyProviderPreset,
  defaultSettings,
  defaultShortcuts,
  loadSettings,
  saveSettings,
  validateSettings,
  type AppSettings,
} from "./settings";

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
    expect(Object.keys(loadSettings(storageWith(null)))).toEqual([
      "noteDirectory", "dailyDirectory", "dateFormat", "untitledFormat", "frontmatter", "autosaveDelay", "theme",
      "editorFont", "editorFontSize", "editorLineHeight", "shortcuts", "language", "aiProvider", "aiBaseUrl", "aiModel",
      "aiMaxOutputTokens",
    ]);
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

describe("validateSettings", () => {
  const check = (patch: Partial<Record<keyof AppSettings, unknown>>) =>
    validateSettings({ ...defaultSettings, ...patch } as AppSettings);

  test("the defaults are valid", () => {
    expect(validateSettings(defaultSettings as AppSettings)).toEqual({});
  });

  test.each([
    ["/Notes", "directoryUnsafe"], ["\\Notes", "directoryUnsafe"], ["a/../b", "directoryUnsafe"], ["a/./b", "directoryUnsafe"],
    ["./a", "directoryUnsafe"], ["a/..", "directoryUnsafe"], ["a:b", "directoryUnsafe"], ["a*", "directoryUnsafe"],
    ['a"b', "directoryUnsafe"], ["   ", "directoryRequired"], ["", "directoryRequired"], [" /x", "directoryUnsafe"],
    ["a\\..\\b", undefined], ["Notes/", undefined], ["a..b/c", undefined], [7, "directoryRequired"],
  ])("directory %j", (value, error) => {
    expect(check({ noteDirectory: value }).noteDirectory).toBe(error);
    expect(check({ dailyDirectory: value }).dailyDirectory).toBe(error);
  });

  test.each([
    ["DD.MM", undefined], ["YYYY/MM", "dateUnsafe"], ["Week", "dateRequired"], ["   ", "dateRequired"],
    ["YYYY:MM", "dateUnsafe"], ["yyyy-mm-dd", "dateRequired"], ["YYYY|", "dateUnsafe"],
  ])("date format %j", (value, error) => {
    expect(check({ dateFormat: value }).dateFormat).toBe(error);
  });

  test.each([
    ["未命名笔记", undefined], ["  ", "untitledRequired"], ["a/b", "untitledUnsafe"], ["a?", "untitledUnsafe"], ["HH-mm", undefined],
  ])("untitled format %j", (value, error) => {
    expect(check({ untitledFormat: value }).untitledFormat).toBe(error);
  });

  test.each([
    ["autosaveDelay", 150.5, undefined], ["autosaveDelay", 100, undefined], ["autosaveDelay", 10000, undefined],
    ["autosaveDelay", 99, "autosaveRange"], ["autosaveDelay", 0, "autosaveRange"], ["autosaveDelay", "500", "autosaveRange"],
    ["autosaveDelay", Number.POSITIVE_INFINITY, "autosaveRange"], ["autosaveDelay", Number.NaN, "autosaveRange"],
    ["editorFontSize", 12, undefined], ["editorFontSize", 24.5, "fontSizeRange"], ["editorFontSize", 0, "fontSizeRange"],
    ["editorLineHeight", 1.2, undefined], ["editorLineHeight", 2.5, undefined], ["editorLineHeight", 2.6, "lineHeightRange"],
    ["theme", "dark", undefined], ["theme", "neon", "themeInvalid"], ["language", "ko", undefined], ["language", "fr", "languageInvalid"],
    ["editorFont", "mono", undefined], ["editorFont", "comic", "fontInvalid"], ["aiProvider", "custom", undefined],
    ["aiProvider", "brisel", "aiProviderInvalid"], ["aiModel", "  ", "aiModelRequired"], ["aiModel", "m", undefined],
  ] as const)("%s %j", (key, value, error) => {
    expect(check({ [key]: value })[key]).toBe(error);
  });

  test.each([
    ["https://api.example.com/v1", undefined], ["http://localhost:8080/v1", undefined], ["http://127.0.0.1/", undefined],
    ["http://[::1]:9/", undefined], ["http://example.com/", "aiBaseUrlInvalid"], ["http://localhost.example/", "aiBaseUrlInvalid"],
    ["ftp://localhost/", "aiBaseUrlInvalid"], ["not a url", "aiBaseUrlInvalid"], ["", "aiBaseUrlInvalid"],
  ])("base URL %j", (value, error) => {
    expect(check({ aiBaseUrl: value }).aiBaseUrl).toBe(error);
    expect(check({ aiBaseUrl: value, aiProvider: "openai" }).aiBaseUrl).toBe(error);
  });

  test.each([
    ["larkpen", 16000, undefined], ["larkpen", 16001, "aiTokenRange"], ["openai", 200000, undefined], ["custom", 200001, "aiTokenRange"],
    ["openai", 1.5, "aiTokenRange"], ["openai", 0, "aiTokenRange"], ["openai", 1, undefined],
  ])("%s tokens %j", (provider, tokens, error) => {
    expect(check({ aiProvider: provider, aiMaxOutputTokens: tokens }).aiMaxOutputTokens).toBe(error);
  });

  test.each([
    [{ bold: "Mod-B", italic: "mod-b" }, "shortcutDuplicate"],
    [{ bold: "" }, "shortcutRequired"],
    [{ bold: "", italic: "Mod-b" }, "shortcutRequired"],
    [{ bold: "Mod-Shift-b" }, undefined],
  ])("shortcuts %j", (patch, error) => {
    expect(check({ shortcuts: { ...defaultShortcuts, ...patch } }).shortcuts).toBe(error);
  });

  test("each setting gets at most one key", () => {
    const errors = check({ noteDirectory: "", dateFormat: "Week/", autosaveDelay: 1 });
    expect(errors).toEqual({ noteDirectory: "directoryRequired", dateFormat: "dateRequired", autosaveDelay: "autosaveRange" });
  });
});

describe("applyProviderPreset", () => {
  const custom: AppSettings = {
    ...defaultSettings,
    aiProvider: "custom",
    aiBaseUrl: "http://localhost:11434/v1",
    aiModel: "llama",
    aiMaxOutputTokens: 50000,
  };

  test.each([
    ["larkpen", CLOUD_API_BASE, "larkpen-default"],
    ["openai", OPENAI_API_BASE, "gpt-5.4"],
    ["custom", "http://localhost:11434/v1", "llama"],
  ] as const)("%s: base URL %s, model %s, max tokens untouched", (provider, aiBaseUrl, aiModel) => {
    expect(applyProviderPreset(custom, provider)).toEqual({ ...custom, aiProvider: provider, aiBaseUrl, aiModel });
  });

  test("custom after openai keeps the openai preset's base URL and model", () => {
    const openai = applyProviderPreset(defaultSettings as AppSettings, "openai");
    expect(applyProviderPreset(openai, "custom")).toMatchObject({ aiBaseUrl: OPENAI_API_BASE, aiModel: "gpt-5.4" });
  });

  test("the presets are valid endpoints; a larger token limit blocks the cloud provider", () => {
    expect(new URL(OPENAI_API_BASE)).toMatchObject({ protocol: "https:", pathname: "/v1" });
    expect(validateSettings(applyProviderPreset(custom, "openai"))).toEqual({});
    expect(validateSettings(applyProviderPreset(custom, "larkpen"))).toEqual({ aiMaxOutputTokens: "aiTokenRange" });
  });
});
