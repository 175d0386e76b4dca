import { uiLanguages } from "../i18n/language";
import { CLOUD_API_BASE, OPENAI_API_BASE, applyProviderPreset, defaultShortcuts, type AppSettings } from "../model/settings";
import { dialogTexts } from "./dialogTexts";
import {
  defaultSettings,
  openingSection,
  rangeBounds,
  rangeHint,
  settingsSchema,
  settingsSections,
  validateSettings,
  type NumberSetting,
  type SettingsValidationKey,
} from "./schema";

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

test("sections in navigation order", () => {
  expect(settingsSections).toEqual(["account", "vault", "language", "saving", "ai", "format", "appearance", "shortcuts", "about"]);
});

describe("openingSection", () => {
  test.each([
    ["a valid copy opens where asked", "account", {}, "account"],
    ["a failing value opens its section", "vault", { aiMaxOutputTokens: "aiTokenRange" }, "ai"],
    ["a list value without a message opens its section", "account", { theme: "themeInvalid" }, "appearance"],
    ["the asked-for section wins when it holds a failure", "ai", { noteDirectory: "directoryUnsafe", aiModel: "aiModelRequired" }, "ai"],
    ["else the first failing section in navigation order", "about", { shortcuts: "shortcutRequired", autosaveDelay: "autosaveRange" }, "saving"],
  ] as const)("%s", (_, requested, errors, shown) => {
    expect(openingSection(requested, errors)).toBe(shown);
  });
});

describe("number rows", () => {
  const row = (key: "autosaveDelay" | "editorFontSize" | "editorLineHeight" | "aiMaxOutputTokens") =>
    settingsSchema[key] as NumberSetting<typeof key, SettingsValidationKey>;
  const withProvider = (aiProvider: AppSettings["aiProvider"]) => ({ ...defaultSettings, aiProvider }) as AppSettings;

  test.each([
    ["autosaveDelay", "larkpen", "100–10000 ms"],
    ["editorFontSize", "larkpen", "12–24 px"],
    ["editorLineHeight", "larkpen", "1.2–2.5"],
    ["aiMaxOutputTokens", "larkpen", "1–16000"],
    ["aiMaxOutputTokens", "custom", "1–200000"],
  ] as const)("%s with %s: the hint is %j in every language", (key, provider, hint) => {
    const hints = uiLanguages.map((language) => rangeHint(row(key), withProvider(provider), dialogTexts(language)));
    expect(hints).toEqual(uiLanguages.map(() => hint));
  });

  // The messages take the bounds as parameters; what they read stays word for word.
  test.each([
    ["autosaveDelay", ["请输入 100–10000 毫秒", "Enter 100–10000 milliseconds", "Introduce 100–10000 milisegundos", "100〜10000 ミリ秒で入力してください", "100–10000밀리초를 입력하세요"]],
    ["editorFontSize", ["请输入 12–24 像素", "Enter 12–24 pixels", "Introduce 12–24 píxeles", "12〜24 ピクセルで入力してください", "12–24픽셀을 입력하세요"]],
    ["editorLineHeight", ["请输入 1.2–2.5", "Enter 1.2–2.5", "Introduce 1.2–2.5", "1.2〜2.5 で入力してください", "1.2–2.5를 입력하세요"]],
  ] as const)("%s: its message in the five languages", (key, messages) => {
    const { range, invalid } = row(key);
    const shown = uiLanguages.map((language) =>
      dialogTexts(language).message(invalid, rangeBounds(range, defaultSettings as AppSettings)),
    );
    expect(shown).toEqual(messages);
  });

  test("the defaults come from one row per key of the record, in its order", () => {
    expect(Object.keys(settingsSchema)).toEqual(Object.keys(defaultSettings));
  });
});
