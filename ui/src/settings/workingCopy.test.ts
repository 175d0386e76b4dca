import type { AppSettings } from "../model/settings";
import { defaultSettings } from "./schema";
import { numberFromField, settingsToSave, workingCopy } from "./workingCopy";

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
