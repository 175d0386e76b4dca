// The user's settings record: defaults, loading with the legacy-provider
// migration, saving and validation. Storage is passed in (local storage by
// default) so the rules stay free of the page.

export type ThemeSetting = "system" | "light" | "dark";
export type EditorFont = "sans" | "serif" | "mono";
export type LanguageSetting = "system" | "zh-CN" | "en" | "es" | "ja" | "ko";
export type AiProviderId = "larkpen" | "openai" | "custom";

export type ShortcutCommandId =
  | "bold"
  | "italic"
  | "strike"
  | "link"
  | "heading1"
  | "heading2"
  | "heading3"
  | "bulletList"
  | "orderedList";

/** Formatting command id to key binding; a stored map may carry further ids. */
export type ShortcutMap = Record<ShortcutCommandId, string> & Record<string, string>;

export interface AppSettings {
  noteDirectory: string;
  dailyDirectory: string;
  dateFormat: string;
  untitledFormat: string;
  frontmatter: boolean;
  autosaveDelay: number;
  theme: ThemeSetting;
  editorFont: EditorFont;
  editorFontSize: number;
  editorLineHeight: number;
  shortcuts: ShortcutMap;
  language: LanguageSetting;
  aiProvider: AiProviderId;
  aiBaseUrl: string;
  aiModel: string;
  aiMaxOutputTokens: number;
}

export type SettingsValidationKey =
  | "directoryRequired"
  | "directoryUnsafe"
  | "dateRequired"
  | "dateUnsafe"
  | "untitledRequired"
  | "untitledUnsafe"
  | "autosaveRange"
  | "themeInvalid"
  | "fontInvalid"
  | "fontSizeRange"
  | "lineHeightRange"
  | "shortcutRequired"
  | "shortcutDuplicate"
  | "languageInvalid"
  | "aiProviderInvalid"
  | "aiBaseUrlInvalid"
  | "aiModelRequired"
  | "aiTokenRange";

export type SettingsValidation = Partial<Record<keyof AppSettings, SettingsValidationKey>>;

export const SETTINGS_STORAGE_KEY = "larkpen-settings";

/** The cloud service's API base address. */
export const CLOUD_API_BASE = "https://cloud.larkpen.app/api";

/** OpenAI's public API base address, the preset of the "openai" provider. */
export const OPENAI_API_BASE = "https://api.openai.com/v1";

export const shortcutCommandIds: readonly ShortcutCommandId[] = [
  "bold",
  "italic",
  "strike",
  "link",
  "heading1",
  "heading2",
  "heading3",
  "bulletList",
  "orderedList",
];

export const defaultShortcuts: Readonly<Record<ShortcutCommandId, string>> = Object.freeze({
  bold: "Mod-b",
  italic: "Mod-i",
  strike: "Mod-Shift-x",
  link: "Mod-k",
  heading1: "Mod-Alt-1",
  heading2: "Mod-Alt-2",
  heading3: "Mod-Alt-3",
  bulletList: "Mod-Shift-8",
  orderedList: "Mod-Shift-7",
});

export const cloudProviderDefaults: Readonly<Pick<AppSettings, "aiProvider" | "aiBaseUrl" | "aiModel">> = Object.freeze({
  aiProvider: "larkpen",
  aiBaseUrl: CLOUD_API_BASE,
  aiModel: "larkpen-default",
});

/** The defaults; frozen, so take a copy before changing anything. */
export const defaultSettings: Readonly<AppSettings> = Object.freeze({
  noteDirectory: "Larkpen Notes",
  dailyDirectory: "Larkpen Notes/Daily",
  dateFormat: "YYYY-MM-DD",
  untitledFormat: "未命名笔记",
  frontmatter: true,
  autosaveDelay: 500,
  theme: "system",
  editorFont: "sans",
  editorFontSize: 15,
  editorLineHeight: 1.9,
  shortcuts: Object.freeze({ ...defaultShortcuts }),
  language: "system",
  aiProvider: cloudProviderDefaults.aiProvider,
  aiBaseUrl: cloudProviderDefaults.aiBaseUrl,
  aiModel: cloudProviderDefaults.aiModel,
  aiMaxOutputTokens: 4096,
});

/** The highest `aiMaxOutputTokens` a provider accepts: the cloud caps it lower than model endpoints. */
export function maxOutputTokenLimit(provider: unknown): number {
  return provider === "larkpen" ? 16000 : 200000;
}

/** What picking a provider sets; "custom" keeps the base address and model the user had. */
export const providerPresets: Readonly<Record<AiProviderId, Partial<Pick<AppSettings, "aiBaseUrl" | "aiModel">>>> = Object.freeze({
  larkpen: { aiBaseUrl: CLOUD_API_BASE, aiModel: cloudProviderDefaults.aiModel },
  openai: { aiBaseUrl: OPENAI_API_BASE, aiModel: "gpt-5.4" },
  custom: {},
});

/** The settings with another provider and its preset; the output token limit is never touched. */
export function applyProviderPreset(settings: AppSettings, provider: AiProviderId): AppSettings {
  return { ...settings, aiProvider: provider, ...providerPresets[provider] };
}

function freshDefaults(): AppSettings {
  return { ...defaultSettings, shortcuts: { ...defaultShortcuts } };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function browserStorage(): Storage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

/**
 * Loads the stored record over the defaults. Values are taken as stored,
 * unchecked: the settings dialog refuses to save them until corrected.
 */
export function loadSettings(storage: Pick<Storage, "getItem"> | undefined = browserStorage()): AppSettings {
  let stored: unknown;
  try {
    stored = JSON.parse(storage?.getItem(SETTINGS_STORAGE_KEY) ?? "{}");
  } catch {
    return freshDefaults();
  }
  if (!isPlainObject(stored)) return freshDefaults();

  const migration = stored.aiProvider === "brisel" ? cloudProviderDefaults : {};
  const storedShortcuts = isPlainObject(stored.shortcuts) ? stored.shortcuts : {};
  return {
    ...defaultSettings,
    ...stored,
    ...migration,
    shortcuts: { ...defaultShortcuts, ...storedShortcuts },
  } as AppSettings;
}

/** Writes the whole record; a storage that refuses the write throws. */
export function saveSettings(settings: AppSettings, storage: Pick<Storage, "setItem"> | undefined = browserStorage()): void {
  if (!storage) throw new Error("local storage is unavailable");
  storage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(settings));
}

const text = (value: unknown) => (typeof value === "string" ? value : "");
const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const inRange = (value: unknown, low: number, high: number) => isFiniteNumber(value) && value >= low && value <= high;

const directoryForbidden = /[<>:|?*"]/;
const fileNameForbidden = /[\\/:*?<>|"]/;
const trimmed = (value: unknown) => text(value).trim();

function directoryRule(value: unknown): SettingsValidationKey | undefined {
  const dir = trimmed(value);
  if (dir === "") return "directoryRequired";
  if (dir.startsWith("/") || dir.startsWith("\\")) return "directoryUnsafe";
  if (dir.split("/").some((segment) => segment === "." || segment === "..")) return "directoryUnsafe";
  if (directoryForbidden.test(dir)) return "directoryUnsafe";
  return undefined;
}

function baseUrlAllowed(value: unknown): boolean {
  let url: URL;
  try {
    url = new URL(text(value));
  } catch {
    return false;
  }
  if (url.protocol === "https:") return true;
  return url.protocol === "http:" && ["localhost", "127.0.0.1", "[::1]"].includes(url.hostname);
}

/** Settings key to validation key for every setting that breaks its rule. */
export function validateSettings(settings: AppSettings): SettingsValidation {
  const errors: SettingsValidation = {};
  const set = (key: keyof AppSettings, error: SettingsValidationKey | undefined) => {
    if (error) errors[key] = error;
  };

  set("noteDirectory", directoryRule(settings.noteDirectory));
  set("dailyDirectory", directoryRule(settings.dailyDirectory));

  const date = text(settings.dateFormat);
  if (date.trim() === "" || !["YYYY", "MM", "DD"].some((token) => date.includes(token))) set("dateFormat", "dateRequired");
  else if (fileNameForbidden.test(date)) set("dateFormat", "dateUnsafe");

  const untitled = text(settings.untitledFormat);
  if (untitled.trim() === "") set("untitledFormat", "untitledRequired");
  else if (fileNameForbidden.test(untitled)) set("untitledFormat", "untitledUnsafe");

  if (!inRange(settings.autosaveDelay, 100, 10000)) set("autosaveDelay", "autosaveRange");

  const oneOf = (value: unknown, allowed: readonly string[]) => typeof value === "string" && allowed.includes(value);
  if (!oneOf(settings.theme, ["system", "light", "dark"])) set("theme", "themeInvalid");
  if (!oneOf(settings.language, ["system", "zh-CN", "en", "es", "ja", "ko"])) set("language", "languageInvalid");
  if (!oneOf(settings.editorFont, ["sans", "serif", "mono"])) set("editorFont", "fontInvalid");
  if (!oneOf(settings.aiProvider, ["larkpen", "openai", "custom"])) set("aiProvider", "aiProviderInvalid");

  if (!baseUrlAllowed(settings.aiBaseUrl)) set("aiBaseUrl", "aiBaseUrlInvalid");
  if (trimmed(settings.aiModel) === "") set("aiModel", "aiModelRequired");

  const tokens = settings.aiMaxOutputTokens;
  if (!(Number.isInteger(tokens) && tokens >= 1 && tokens <= maxOutputTokenLimit(settings.aiProvider))) {
    set("aiMaxOutputTokens", "aiTokenRange");
  }

  if (!inRange(settings.editorFontSize, 12, 24)) set("editorFontSize", "fontSizeRange");
  if (!inRange(settings.editorLineHeight, 1.2, 2.5)) set("editorLineHeight", "lineHeightRange");

  const bindings = isPlainObject(settings.shortcuts) ? Object.values(settings.shortcuts) : [];
  const filled = bindings.filter((binding): binding is string => typeof binding === "string" && binding !== "");
  if (filled.length < bindings.length) set("shortcuts", "shortcutRequired");
  else if (new Set(filled.map((binding) => binding.toLowerCase())).size < filled.length) set("shortcuts", "shortcutDuplicate");

  return errors;
}
