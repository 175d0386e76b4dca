import { textTable } from "../i18n/textTable";
import { expectEveryKeyInEveryLanguage } from "../test/textTables";
import type { SettingsRows } from "./schema";
import { settingsTexts, toolbarLabels, validationTexts, type ValidationTexts } from "./texts";

test.each([
  ["settingsTexts", settingsTexts],
  ["toolbarLabels", toolbarLabels],
  ["validationTexts", validationTexts],
] as const)("%s: every language has every key", (_name, table) => {
  expectEveryKeyInEveryLanguage(table);
});

// What the compiler asks of a new setting. These lines are checked by `tsc`,
// which the build runs: each `@ts-expect-error` fails the build once the line
// below it compiles, that is once a missing text would no longer be noticed.

// Made-up rows, named so that no real setting will share them.
type WithRangeRow = SettingsRows & { exampleNumber: { kind: "number"; invalid: "exampleRange" } };
type WithTextRow = SettingsRows & { exampleText: { kind: "text"; rule: (value: unknown) => "exampleRequired" | undefined } };
// A list shows no message: a value outside it shows as an entry of its own.
type WithListRow = SettingsRows & { exampleList: { kind: "choice"; invalid: "exampleInvalid" } };

const current: ValidationTexts<SettingsRows> = validationTexts;
// @ts-expect-error a number row whose message is in no language
const rangeWithoutMessage: ValidationTexts<WithRangeRow> = validationTexts;
// @ts-expect-error a text row whose rule gives a key with no message
const ruleWithoutMessage: ValidationTexts<WithTextRow> = validationTexts;
const listNeedsNone: ValidationTexts<WithListRow> = validationTexts;

const { autosaveRange: _dropped, ...englishWithoutOne } = validationTexts.en;
// @ts-expect-error one language without one of the messages
const languageWithoutMessage: ValidationTexts<SettingsRows> = { ...validationTexts, en: englishWithoutOne };

// @ts-expect-error a label that only the Chinese table holds
const labelInOneLanguage = textTable({ "zh-CN": { example: "示例" }, en: {}, es: {}, ja: {}, ko: {} });
