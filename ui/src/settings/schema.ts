// One row per setting: its default, the kind of control that edits it, its
// range or choices (or the rule of a text), the validation keys it can give,
// the section of the dialog that shows it, and its label and hint there. The
// defaults, the validation, the numbers of the range hints and messages, the
// dialog's rows and the list of validation keys, whose messages the dialog's
// tables must hold in every language, all come from these rows. No React, no
// DOM.

import {
  CLOUD_API_BASE,
  applyProviderPreset,
  cloudProviderDefaults,
  defaultShortcuts,
  type AiProviderId,
  type AppSettings,
} from "../model/settings";
import { formatDatePattern } from "../model/note";
import { takesApiKey } from "./apiKeyStatus";
import { withBounds, type Bounds, type DialogTexts } from "./dialogTexts";

export type SettingsSection =
  | "account"
  | "vault"
  | "language"
  | "saving"
  | "ai"
  | "format"
  | "appearance"
  | "shortcuts"
  | "about";

/** The sections in the order of the dialog's navigation. */
export const settingsSections: readonly SettingsSection[] = [
  "account",
  "vault",
  "language",
  "saving",
  "ai",
  "format",
  "appearance",
  "shortcuts",
  "about",
];

/** A text of the dialog, read from its texts in the dialog's language. */
export type DialogText = (texts: DialogTexts) => string;

export interface NumberRange {
  min: number;
  /** The highest value; the token limit depends on the provider. */
  max: number | ((settings: AppSettings) => number);
  step?: number;
  integer?: boolean;
}

export interface SettingChoice {
  value: string;
  label: DialogText;
}

interface RowBase<K extends keyof AppSettings> {
  default: AppSettings[K];
  section: SettingsSection;
  label: DialogText;
  /** Whether the row is shown for these settings; always when absent. */
  shown?: (settings: AppSettings) => boolean;
}

/** What a rule gives: the validation key the value breaks, or nothing. */
type RuleResult<V extends string> = V | undefined;

export interface TextSetting<K extends keyof AppSettings, V extends string = string> extends RowBase<K> {
  kind: "text";
  rule: (value: unknown) => RuleResult<V>;
  hint?: (texts: DialogTexts, settings: AppSettings) => string;
  placeholder?: string;
}

/** A number field; its hint shows its range. */
export interface NumberSetting<K extends keyof AppSettings, V extends string = string> extends RowBase<K> {
  kind: "number";
  range: NumberRange;
  invalid: V;
  /** The hint, "{min}" and "{max}" standing for the bounds; the bounds alone when absent. */
  hint?: DialogText;
}

export interface SwitchSetting<K extends keyof AppSettings> extends RowBase<K> {
  kind: "switch";
  hint: DialogText;
}

/** A list; a value outside it fails without a message under the list. */
export interface ChoiceSetting<K extends keyof AppSettings, V extends string = string> extends RowBase<K> {
  kind: "choice";
  choices: readonly SettingChoice[];
  invalid: V;
  hint: DialogText;
  /** What picking a value changes; the value alone when absent. */
  pick?: (settings: AppSettings, value: string) => Partial<AppSettings>;
}

/** The shortcut map, edited by the shortcut grid of its own section. */
export interface ShortcutSetting<K extends keyof AppSettings, V extends string = string> {
  kind: "shortcuts";
  default: AppSettings[K];
  section: SettingsSection;
  rule: (value: unknown) => RuleResult<V>;
}

/** A setting's row; `V` is the validation keys its rule or range can give. */
export type SettingDeclaration<K extends keyof AppSettings, V extends string = string> =
  | TextSetting<K, V>
  | NumberSetting<K, V>
  | SwitchSetting<K>
  | ChoiceSetting<K, V>
  | ShortcutSetting<K, V>;

export type SettingsSchema<V extends string = string> = { readonly [K in keyof AppSettings]: SettingDeclaration<K, V> };

/** The validation keys a row can give: its rule's results, or the one key of its range or list. */
type RowKey<Row> = Row extends { invalid: infer Key extends string }
  ? Key
  : Row extends { rule: (value: unknown) => infer Key extends string | undefined }
    ? Exclude<Key, undefined>
    : never;

/** The keys a row shows a message for: all but a list's, whose wrong value shows as an entry of its own. */
type RowMessageKey<Row> = Row extends { kind: "choice" } ? never : RowKey<Row>;

type ValidationKeyOf<Rows> = { [K in keyof Rows]: RowKey<Rows[K]> }[keyof Rows];
export type MessageKeyOf<Rows> = { [K in keyof Rows]: RowMessageKey<Rows[K]> }[keyof Rows];

const text = (value: unknown) => (typeof value === "string" ? value : "");
const trimmed = (value: unknown) => text(value).trim();
/** An object that is neither null nor an array, as a stored record and its shortcut map must be. */
export const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const directoryForbidden = /[<>:|?*"]/;
const fileNameForbidden = /[\\/:*?<>|"]/;

function directoryRule(value: unknown): RuleResult<"directoryRequired" | "directoryUnsafe"> {
  const dir = trimmed(value);
  if (dir === "") return "directoryRequired";
  if (dir.startsWith("/") || dir.startsWith("\\")) return "directoryUnsafe";
  if (dir.split("/").some((segment) => segment === "." || segment === "..")) return "directoryUnsafe";
  if (directoryForbidden.test(dir)) return "directoryUnsafe";
  return undefined;
}

function dateFormatRule(value: unknown): RuleResult<"dateRequired" | "dateUnsafe"> {
  const date = text(value);
  if (date.trim() === "" || !["YYYY", "MM", "DD"].some((token) => date.includes(token))) return "dateRequired";
  return fileNameForbidden.test(date) ? "dateUnsafe" : undefined;
}

function untitledFormatRule(value: unknown): RuleResult<"untitledRequired" | "untitledUnsafe"> {
  const untitled = text(value);
  if (untitled.trim() === "") return "untitledRequired";
  return fileNameForbidden.test(untitled) ? "untitledUnsafe" : undefined;
}

function baseUrlRule(value: unknown): RuleResult<"aiBaseUrlInvalid"> {
  let url: URL;
  try {
    url = new URL(text(value));
  } catch {
    return "aiBaseUrlInvalid";
  }
  if (url.protocol === "https:") return undefined;
  const local = url.protocol === "http:" && ["localhost", "127.0.0.1", "[::1]"].includes(url.hostname);
  return local ? undefined : "aiBaseUrlInvalid";
}

function modelRule(value: unknown): RuleResult<"aiModelRequired"> {
  return trimmed(value) === "" ? "aiModelRequired" : undefined;
}

function shortcutsRule(value: unknown): RuleResult<"shortcutRequired" | "shortcutDuplicate"> {
  const bindings = isPlainObject(value) ? Object.values(value) : [];
  const filled = bindings.filter((binding): binding is string => typeof binding === "string" && binding !== "");
  if (filled.length < bindings.length) return "shortcutRequired";
  return new Set(filled.map((binding) => binding.toLowerCase())).size < filled.length ? "shortcutDuplicate" : undefined;
}

// The cloud provider's endpoint and model are its own, so only the others show them.
const takesEndpoint = (settings: AppSettings) => takesApiKey(settings.aiProvider);
const fixed = (value: string): DialogText => () => value;

/** The rows, in the order of the record's keys (the stored JSON has this order). */
const rows = {
  noteDirectory: {
    kind: "text",
    default: "Larkpen Notes",
    section: "vault",
    rule: directoryRule,
    label: ({ table }) => table.noteDirectory,
    hint: () => "Vault root",
  },
  dailyDirectory: {
    kind: "text",
    default: "Larkpen Notes/Daily",
    section: "vault",
    rule: directoryRule,
    label: ({ table }) => table.dailyDirectory,
    hint: () => "Daily notes",
  },
  dateFormat: {
    kind: "text",
    default: "YYYY-MM-DD",
    section: "format",
    rule: dateFormatRule,
    label: ({ table }) => table.dateFormat,
    // The preview follows the working copy and the time of each redraw.
    hint: ({ table }, settings) => `${table.preview}: ${formatDatePattern(new Date(), text(settings.dateFormat))}`,
    placeholder: "YYYY-MM-DD",
  },
  untitledFormat: {
    kind: "text",
    default: "未命名笔记",
    section: "format",
    rule: untitledFormatRule,
    label: ({ table }) => table.untitled,
    hint: () => "YYYY · MM · DD · HH · mm · ss",
  },
  frontmatter: {
    kind: "switch",
    default: true,
    section: "format",
    label: ({ table }) => table.frontmatter,
    hint: fixed("YAML"),
  },
  autosaveDelay: {
    kind: "number",
    default: 500,
    section: "saving",
    range: { min: 100, max: 10000, step: 100 },
    invalid: "autosaveRange",
    label: ({ table }) => table.autosave,
    hint: ({ table }) => table.millisecondRange,
  },
  theme: {
    kind: "choice",
    default: "system",
    section: "appearance",
    choices: [
      { value: "system", label: ({ table }) => table.followSystem },
      { value: "light", label: ({ table }) => table.light },
      { value: "dark", label: ({ table }) => table.dark },
    ],
    invalid: "themeInvalid",
    label: ({ table }) => table.theme,
    hint: ({ table }) => table.followSystem,
  },
  editorFont: {
    kind: "choice",
    default: "sans",
    section: "appearance",
    choices: [
      { value: "sans", label: ({ table }) => table.sans },
      { value: "serif", label: ({ table }) => table.serif },
      { value: "mono", label: ({ table }) => table.mono },
    ],
    invalid: "fontInvalid",
    label: ({ table }) => table.font,
    hint: fixed("Markdown"),
  },
  editorFontSize: {
    kind: "number",
    default: 15,
    section: "appearance",
    range: { min: 12, max: 24 },
    invalid: "fontSizeRange",
    label: ({ table }) => table.fontSize,
    hint: ({ table }) => table.pixelRange,
  },
  editorLineHeight: {
    kind: "number",
    default: 1.9,
    section: "appearance",
    range: { min: 1.2, max: 2.5, step: 0.1 },
    invalid: "lineHeightRange",
    label: ({ table }) => table.lineHeight,
  },
  shortcuts: {
    kind: "shortcuts",
    default: Object.freeze({ ...defaultShortcuts }),
    section: "shortcuts",
    rule: shortcutsRule,
  },
  language: {
    kind: "choice",
    default: "system",
    section: "language",
    // Each language is named in its own language.
    choices: [
      { value: "system", label: ({ table }) => table.followSystem },
      { value: "zh-CN", label: fixed("简体中文") },
      { value: "en", label: fixed("English") },
      { value: "es", label: fixed("Español") },
      { value: "ja", label: fixed("日本語") },
      { value: "ko", label: fixed("한국어") },
    ],
    invalid: "languageInvalid",
    label: ({ table }) => table.interfaceLanguage,
    hint: ({ table }) => table.followSystem,
  },
  aiProvider: {
    kind: "choice",
    default: cloudProviderDefaults.aiProvider,
    section: "ai",
    choices: [
      { value: "larkpen", label: fixed("Larkpen Cloud") },
      { value: "openai", label: fixed("OpenAI") },
      { value: "custom", label: ({ own }) => own.customProvider },
    ],
    invalid: "aiProviderInvalid",
    label: fixed("Provider"),
    hint: ({ own }) => own.providerHint,
    pick: (settings, value) => applyProviderPreset(settings, value as AiProviderId),
  },
  aiBaseUrl: {
    kind: "text",
    default: CLOUD_API_BASE,
    section: "ai",
    rule: baseUrlRule,
    label: fixed("Base URL"),
    hint: ({ own }) => own.baseUrlHint,
    shown: takesEndpoint,
  },
  aiModel: {
    kind: "text",
    default: cloudProviderDefaults.aiModel,
    section: "ai",
    rule: modelRule,
    label: ({ own }) => own.model,
    hint: () => "Responses API",
    shown: takesEndpoint,
  },
  aiMaxOutputTokens: {
    kind: "number",
    default: 4096,
    section: "ai",
    // The cloud caps a reply lower than model endpoints do.
    range: { min: 1, max: (settings) => (settings.aiProvider === "larkpen" ? 16000 : 200000), integer: true },
    invalid: "aiTokenRange",
    label: ({ own }) => own.maxTokens,
  },
} as const satisfies SettingsSchema;

/** The rows as declared, each with the validation keys it can give. */
export type SettingsRows = typeof rows;
export type SettingsValidationKey = ValidationKeyOf<SettingsRows>;
/** The validation keys whose rows show a message, so the dialog's texts must hold one. */
export type MessageKey = MessageKeyOf<SettingsRows>;
/** Settings key to the validation key of the rule it breaks. */
export type SettingsValidation = Partial<Record<keyof AppSettings, SettingsValidationKey>>;

export const settingsSchema: SettingsSchema<SettingsValidationKey> = rows;

export const settingKeys = Object.keys(settingsSchema) as (keyof AppSettings)[];

/** The defaults; frozen, so take a copy before changing anything. */
export const defaultSettings: Readonly<AppSettings> = Object.freeze(
  Object.fromEntries(settingKeys.map((key) => [key, settingsSchema[key].default])) as unknown as AppSettings,
);

/** A number setting's bounds for these settings. */
export function rangeBounds(range: NumberRange, settings: AppSettings): Bounds {
  return { min: range.min, max: typeof range.max === "function" ? range.max(settings) : range.max };
}

/** The hint of a number row for these settings, in the dialog's language. */
export function rangeHint<K extends keyof AppSettings>(row: NumberSetting<K>, settings: AppSettings, texts: DialogTexts): string {
  return withBounds(row.hint?.(texts) ?? "{min}–{max}", rangeBounds(row.range, settings));
}

function inRange(value: unknown, range: NumberRange, settings: AppSettings): boolean {
  const { min, max } = rangeBounds(range, settings);
  if (typeof value !== "number" || !Number.isFinite(value)) return false;
  if (range.integer && !Number.isInteger(value)) return false;
  return value >= min && value <= max;
}

function settingError<K extends keyof AppSettings>(key: K, settings: AppSettings): SettingsValidationKey | undefined {
  const row: SettingDeclaration<K, SettingsValidationKey> = settingsSchema[key];
  const value: unknown = settings[key];
  switch (row.kind) {
    case "text":
    case "shortcuts":
      return row.rule(value);
    case "number":
      return inRange(value, row.range, settings) ? undefined : row.invalid;
    case "choice":
      return row.choices.some((choice) => choice.value === value) ? undefined : row.invalid;
    case "switch":
      return undefined;
  }
}

/** Settings key to validation key for every setting that breaks its rule. */
export function validateSettings(settings: AppSettings): SettingsValidation {
  const errors: SettingsValidation = {};
  for (const key of settingKeys) {
    const error = settingError(key, settings);
    if (error) errors[key] = error;
  }
  return errors;
}

/** The settings that the section's rows edit, in their order. */
export function sectionSettings(section: SettingsSection): (keyof AppSettings)[] {
  return settingKeys.filter((key) => settingsSchema[key].section === section);
}

/**
 * The section an opening shows. The page fills the window and is left only
 * by saving, so a working copy that starts invalid (a stored value outside
 * its rule) opens where the failing value is edited: the asked-for section
 * when it holds one, else the first such section in navigation order.
 */
export function openingSection(requested: SettingsSection, errors: SettingsValidation): SettingsSection {
  const failing = new Set(Object.keys(errors).map((key) => settingsSchema[key as keyof AppSettings].section));
  if (failing.size === 0 || failing.has(requested)) return requested;
  return settingsSections.find((section) => failing.has(section)) ?? requested;
}
