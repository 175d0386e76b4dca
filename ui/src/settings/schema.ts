// One row per setting: its default, the kind of control that edits it, its
// range or choices (or the rule of a text), the section of the dialog that
// shows it, and its label and hint there. The defaults, the validation, the
// numbers of the range hints and messages, and the dialog's rows all come
// from these rows. No React, no DOM.

import {
  CLOUD_API_BASE,
  applyProviderPreset,
  cloudProviderDefaults,
  defaultShortcuts,
  type AiProviderId,
  type AppSettings,
  type SettingsValidation,
  type SettingsValidationKey,
} from "../model/settings";
import { formatDatePattern } from "../model/note";
import { takesApiKey } from "./apiKeyStatus";
import type { Bounds, DialogTexts } from "./dialogTexts";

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
  /** Written after the numbers in the row's hint. */
  unit?: string;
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

export interface TextSetting<K extends keyof AppSettings> extends RowBase<K> {
  kind: "text";
  rule: (value: unknown) => SettingsValidationKey | undefined;
  hint?: (texts: DialogTexts, settings: AppSettings) => string;
  placeholder?: string;
}

/** A number field; its hint is its range. */
export interface NumberSetting<K extends keyof AppSettings> extends RowBase<K> {
  kind: "number";
  range: NumberRange;
  invalid: SettingsValidationKey;
}

export interface SwitchSetting<K extends keyof AppSettings> extends RowBase<K> {
  kind: "switch";
  hint: DialogText;
}

/** A list; a value outside it fails without a message under the list. */
export interface ChoiceSetting<K extends keyof AppSettings> extends RowBase<K> {
  kind: "choice";
  choices: readonly SettingChoice[];
  invalid: SettingsValidationKey;
  hint: DialogText;
  /** What picking a value changes; the value alone when absent. */
  pick?: (settings: AppSettings, value: string) => Partial<AppSettings>;
}

/** The shortcut map, edited by the shortcut grid of its own section. */
export interface ShortcutSetting<K extends keyof AppSettings> {
  kind: "shortcuts";
  default: AppSettings[K];
  section: SettingsSection;
  rule: (value: unknown) => SettingsValidationKey | undefined;
}

export type SettingDeclaration<K extends keyof AppSettings> =
  | TextSetting<K>
  | NumberSetting<K>
  | SwitchSetting<K>
  | ChoiceSetting<K>
  | ShortcutSetting<K>;

export type SettingsSchema = { readonly [K in keyof AppSettings]: SettingDeclaration<K> };

const text = (value: unknown) => (typeof value === "string" ? value : "");
const trimmed = (value: unknown) => text(value).trim();
/** An object that is neither null nor an array, as a stored record and its shortcut map must be. */
export const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const directoryForbidden = /[<>:|?*"]/;
const fileNameForbidden = /[\\/:*?<>|"]/;

function directoryRule(value: unknown): SettingsValidationKey | undefined {
  const dir = trimmed(value);
  if (dir === "") return "directoryRequired";
  if (dir.startsWith("/") || dir.startsWith("\\")) return "directoryUnsafe";
  if (dir.split("/").some((segment) => segment === "." || segment === "..")) return "directoryUnsafe";
  if (directoryForbidden.test(dir)) return "directoryUnsafe";
  return undefined;
}

function dateFormatRule(value: unknown): SettingsValidationKey | undefined {
  const date = text(value);
  if (date.trim() === "" || !["YYYY", "MM", "DD"].some((token) => date.includes(token))) return "dateRequired";
  return fileNameForbidden.test(date) ? "dateUnsafe" : undefined;
}

function untitledFormatRule(value: unknown): SettingsValidationKey | undefined {
  const untitled = text(value);
  if (untitled.trim() === "") return "untitledRequired";
  return fileNameForbidden.test(untitled) ? "untitledUnsafe" : undefined;
}

function baseUrlRule(value: unknown): SettingsValidationKey | undefined {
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

function shortcutsRule(value: unknown): SettingsValidationKey | undefined {
  const bindings = isPlainObject(value) ? Object.values(value) : [];
  const filled = bindings.filter((binding): binding is string => typeof binding === "string" && binding !== "");
  if (filled.length < bindings.length) return "shortcutRequired";
  return new Set(filled.map((binding) => binding.toLowerCase())).size < filled.length ? "shortcutDuplicate" : undefined;
}

// The cloud provider's endpoint and model are its own, so only the others show them.
const takesEndpoint = (settings: AppSettings) => takesApiKey(settings.aiProvider);
const fixed = (value: string): DialogText => () => value;

/** The rows, in the order of the record's keys (the stored JSON has this order). */
export const settingsSchema: SettingsSchema = {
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
    range: { min: 100, max: 10000, step: 100, unit: "ms" },
    invalid: "autosaveRange",
    label: ({ table }) => table.autosave,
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
    range: { min: 12, max: 24, unit: "px" },
    invalid: "fontSizeRange",
    label: ({ table }) => table.fontSize,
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
    rule: (value) => (trimmed(value) === "" ? "aiModelRequired" : undefined),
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
};

export const settingKeys = Object.keys(settingsSchema) as (keyof AppSettings)[];

/** The defaults; frozen, so take a copy before changing anything. */
export const defaultSettings: Readonly<AppSettings> = Object.freeze(
  Object.fromEntries(settingKeys.map((key) => [key, settingsSchema[key].default])) as unknown as AppSettings,
);

/** A number setting's bounds for these settings. */
export function rangeBounds(range: NumberRange, settings: AppSettings): Bounds {
  return { min: range.min, max: typeof range.max === "function" ? range.max(settings) : range.max };
}

/** The hint of a number row: its bounds, then its unit. */
export function rangeHint(range: NumberRange, settings: AppSettings): string {
  const { min, max } = rangeBounds(range, settings);
  return range.unit ? `${min}–${max} ${range.unit}` : `${min}–${max}`;
}

function inRange(value: unknown, range: NumberRange, settings: AppSettings): boolean {
  const { min, max } = rangeBounds(range, settings);
  if (typeof value !== "number" || !Number.isFinite(value)) return false;
  if (range.integer && !Number.isInteger(value)) return false;
  return value >= min && value <= max;
}

function settingError<K extends keyof AppSettings>(key: K, settings: AppSettings): SettingsValidationKey | undefined {
  const row: SettingDeclaration<K> = settingsSchema[key];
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
