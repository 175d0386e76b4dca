// The settings dialog's texts. The three tables of texts.ts follow all five
// interface languages; the dialog's own texts below are Chinese for "zh-CN"
// and English for every other language.

import type { UiLanguage } from "../i18n/language";
import type { ShortcutCommandId } from "../model/settings";
import type { MessageKey, SettingsValidationKey } from "./schema";
import { settingsTexts, toolbarLabels, validationTexts, type SettingsTextKey } from "./texts";

const ownTexts = {
  sectionsNav: ["设置分区", "Settings sections"],
  accountHeading: ["账号与额度", "Account & quota"],
  accountLead: ["桌面版与 Skyfolio 共用账号和每日 AI 额度。", "Desktop and Skyfolio share this account and daily AI quota."],
  vaultLead: ["管理 Larkpen 使用的 Vault 与文件夹。", "Control which Vault and folders Larkpen uses."],
  languageLead: ["选择 Larkpen 界面的显示语言。", "Choose the language used by the Larkpen interface."],
  savingHeading: ["编辑与保存", "Editing & saving"],
  savingLead: ["配置编辑内容写入 Vault 的保存节奏。", "Configure how edits are saved to the Vault."],
  aiHeading: ["AI 模型", "AI model"],
  aiLead: ["选择 AI Provider、模型与账号凭据。", "Choose an AI provider, model, and credentials."],
  formatHeading: ["笔记格式", "Note format"],
  formatLead: ["配置每日笔记、未命名笔记与 Frontmatter 格式。", "Configure daily notes, untitled notes, and Frontmatter."],
  appearanceLead: ["调整主题与 Markdown 编辑器的阅读体验。", "Adjust the theme and Markdown editor reading experience."],
  shortcutsLead: ["为常用 Markdown 编辑操作设置快捷键。", "Configure shortcuts for common Markdown editing actions."],
  dailyQuota: ["每日额度", "Daily quota"],
  usedToday: ["今日已用", "Used today"],
  remainingToday: ["今日剩余", "Remaining"],
  quotaStale: ["额度可能已更新", "Quota may have changed"],
  refreshQuota: ["刷新额度", "Refresh quota"],
  refreshing: ["刷新中…", "Refreshing…"],
  signOut: ["退出登录", "Sign out"],
  vaultHint: ["选择本地 Obsidian Vault 后即可开始写作", "Choose a local Obsidian Vault to start writing"],
  authorized: ["已授权", "Authorized"],
  disconnected: ["未连接", "Not connected"],
  providerHint: ["Larkpen Cloud 使用账号的每日共享额度", "Larkpen Cloud uses the account daily quota"],
  customProvider: ["自定义", "Custom"],
  baseUrlHint: ["仅允许 HTTPS；localhost 可使用 HTTP", "HTTPS only; localhost may use HTTP"],
  model: ["模型", "Model"],
  maxTokens: ["最大输出 Token", "Max output tokens"],
  cloudHint: ["使用当前账号的共享额度", "Uses the shared quota for this account"],
  cloudUsedToday: ["今日已使用", "Used today"],
  cloudRemaining: ["剩余", "Remaining"],
  keySaved: ["已保存在系统凭据库", "Saved in system credentials"],
  keyMissing: ["尚未保存", "Not saved"],
  keyError: ["系统凭据库操作失败", "Credential operation failed"],
  keyChecking: ["正在检查…", "Checking…"],
  saveKey: ["保存密钥", "Save key"],
  deleteKey: ["删除", "Delete"],
  deleteKeyTitle: ["删除 API Key？", "Delete API key?"],
  deleteKeyMessage: [
    "删除后，使用该 Provider 的 AI 功能将停止工作，直到重新保存密钥。",
    "AI features for this provider will stop working until a key is saved again.",
  ],
  deleteKeyConfirm: ["删除密钥", "Delete key"],
  deleteKeyCancel: ["取消", "Cancel"],
} as const satisfies Record<string, readonly [string, string]>;

export type OwnTextKey = keyof typeof ownTexts;

/** Messages of the AI rows, fixed in Chinese and English. */
const aiMessages = {
  aiBaseUrlInvalid: ["请输入安全的 Endpoint", "Enter a secure endpoint"],
  aiModelRequired: ["模型不能为空", "Model is required"],
  aiTokenRange: ["请输入有效 Token 数", "Enter a valid token limit"],
} as const satisfies Partial<Record<MessageKey, readonly [string, string]>>;

/** The messages that are the dialog's own pairs, so the five languages' table leaves them out. */
export type PairedMessageKey = keyof typeof aiMessages;

export interface Bounds {
  min: number;
  max: number;
}

/** The text with "{min}" and "{max}" replaced by the bounds. */
export function withBounds(template: string, bounds: Bounds | undefined): string {
  return bounds ? template.replace(/\{(min|max)\}/g, (_, name: keyof Bounds) => String(bounds[name])) : template;
}

export interface DialogTexts {
  language: UiLanguage;
  /** `settingsTexts` in the dialog's language. */
  table: Record<SettingsTextKey, string>;
  toolbar: Record<ShortcutCommandId, string>;
  own: Record<OwnTextKey, string>;
  /** The message a row shows for a validation key, with the row's bounds in it; the list rows have none. */
  message: (key: SettingsValidationKey | undefined, bounds?: Bounds) => string | undefined;
}

export function dialogTexts(language: UiLanguage): DialogTexts {
  const side = language === "zh-CN" ? 0 : 1;
  const own = Object.fromEntries(Object.entries(ownTexts).map(([key, pair]) => [key, pair[side]])) as Record<OwnTextKey, string>;
  const validation: Record<string, string> = validationTexts[language];
  return {
    language,
    table: settingsTexts[language],
    toolbar: toolbarLabels[language],
    own,
    message: (key, bounds) => {
      if (key === undefined) return undefined;
      if (Object.hasOwn(aiMessages, key)) return aiMessages[key as keyof typeof aiMessages][side];
      return Object.hasOwn(validation, key) ? withBounds(validation[key]!, bounds) : undefined;
    },
  };
}
