import { defaultSettings, type AppSettings } from "../model/settings";
import { numberFromField, openingSection, settingsSections, settingsToSave, workingCopy } from "./workingCopy";

describe("settingsToSave", () => {
  test.each([
    ["Notes/", "Notes"],
    ["Notes///", "Notes"],
    ["a/b/", "a/b"],
    ["Notes", "Notes"],
    [" Notes / ", " Notes / "],
    ["  Notes/", "  Notes"],
  ])("folder %j is saved as %j", (typed, saved) => {
    const settings = { ...defaultSettings, noteDirectory: typed, dailyDirectory: typed } as AppSettings;
    expect(settingsToSave(settings)).toEqual({ ...settings, noteDirectory: saved, dailyDirectory: saved });
  });

  test("leaves the record it was given unchanged", () => {
    const settings = { ...defaultSettings, noteDirectory: "Notes/" } as AppSettings;
    settingsToSave(settings);
    expect(settings.noteDirectory).toBe("Notes/");
  });
});

describe("numberFromField", () => {
  test.each([
    ["", 0],
    ["1500", 1500],
    ["150.5", 150.5],
    ["1e3", 1000],
    ["abc", Number.NaN],
  ])("%j reads as %d", (text, value) => {
    expect(numberFromField(text)).toBe(value);
  });
});

test("the working copy has its own shortcut map", () => {
  const copy = workingCopy(defaultSettings as AppSettings);
  copy.shortcuts.bold = "Mod-q";
  expect(defaultSettings.shortcuts.bold).toBe("Mod-b");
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
