// The user's settings record: its type, the formatting shortcuts' defaults
// and the AI providers' presets. Each setting's default, rule and row are
// declared once, in the settings folder's schema.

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
