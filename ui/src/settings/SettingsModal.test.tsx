import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { AccountSnapshot, VaultInfo } from "../api/types";
import { formatDatePattern } from "../model/note";
import { CLOUD_API_BASE, OPENAI_API_BASE, defaultShortcuts, type AppSettings } from "../model/settings";
import { deferred, installBridge, type MockBridge } from "../test/mockBridge";
import { SettingsModal, type SettingsModalProps } from "./SettingsModal";
import { defaultSettings, type SettingsSection } from "./schema";

const account: AccountSnapshot = {
  user: { id: "u1", email: "ann@example.com", displayName: "  ann lee", createdAt: "" },
  usage: { quota: 100, usedToday: 7, remaining: 93, reset: "" },
};
const vault: VaultInfo = { name: "Notes", path: "/home/ann/Notes" };

let bridge: MockBridge;
beforeEach(() => {
  bridge = installBridge({
    has_ai_api_key: () => false,
    save_ai_api_key: () => null,
    delete_ai_api_key: () => null,
  });
});

function settingsWith(patch: Partial<AppSettings> = {}): AppSettings {
  return { ...defaultSettings, shortcuts: { ...defaultShortcuts }, language: "en", ...patch } as AppSettings;
}

function open(options: { settings?: Partial<AppSettings>; section?: SettingsSection; props?: Partial<SettingsModalProps> } = {}) {
  const value = settingsWith(options.settings);
  const props: SettingsModalProps = {
    value,
    vault: null,
    account,
    usageStale: false,
    initialSection: options.section,
    onClose: vi.fn(),
    onSave: vi.fn(),
    onChooseVault: vi.fn(),
    onRefreshUsage: vi.fn(async () => {}),
    onLogout: vi.fn(),
    ...options.props,
  };
  const view = render(<SettingsModal {...props} />);
  return { ...view, props, value };
}

/** Lets the dialog's pending command answers arrive. */
const answers = () => act(async () => {});

const saveButton = () => screen.getByRole("button", { name: "Save settings" });
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const goTo = (label: string) =>
  fireEvent.click(within(screen.getByRole("navigation", { name: "Settings sections" })).getByRole("button", { name: label }));
const savedSettings = (props: SettingsModalProps) => (props.onSave as ReturnType<typeof vi.fn>).mock.calls[0]![0] as AppSettings;

describe("layout", () => {
  test("a dialog named by the title with the save button, the brand and nine sections in order", () => {
    open();
    const dialog = screen.getByRole("dialog", { name: "Settings" });
    expect(dialog).toHaveClass("settings-modal");
    expect(dialog.querySelector("img.settings-brand-mark")).toHaveAttribute("alt", "");
    expect(dialog.querySelector("img.settings-brand-mark")).toHaveAttribute("src", "/larkpen-icon.png");
    const nav = screen.getByRole("navigation", { name: "Settings sections" });
    expect(within(nav).getAllByRole("button").map((button) => button.textContent)).toEqual([
      "Account & quota", "Vault & files", "Language & region", "Editing & saving", "AI model", "Note format",
      "Appearance & editor", "Shortcuts", "About",
    ]);
  });

  test("opens on the vault section unless another is asked for; the navigation shows one section at a time", () => {
    open();
    expect(screen.getByRole("heading", { level: 2 })).toHaveAttribute("id", "settings-vault");
    expect(screen.getByRole("button", { name: "Vault & files" })).toHaveClass("active");
    expect(screen.getByRole("button", { name: "Vault & files" })).toHaveAttribute("aria-current", "page");

    goTo("About");
    expect(screen.getAllByRole("heading", { level: 2 })).toHaveLength(1);
    expect(screen.getByRole("heading", { name: "About" })).toHaveAttribute("id", "settings-about");
    expect(screen.getByText("Version 0.2.0 · Development")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Vault & files" })).not.toHaveClass("active");
  });

  test.each([
    ["account", "settings-account", "Desktop and Skyfolio share this account and daily AI quota."],
    ["saving", "settings-saving", "Configure how edits are saved to the Vault."],
    ["about", "settings-about", "Larkpen Desktop"],
  ] as const)("the %s section has its heading id and lead", (section, id, lead) => {
    open({ section });
    expect(screen.getByRole("heading", { level: 2 })).toHaveAttribute("id", id);
    expect(screen.getByText(lead, { selector: ".settings-lead" })).toBeInTheDocument();
  });
});

describe("language", () => {
  test("Chinese settings show the Chinese texts", () => {
    open({ settings: { language: "zh-CN" } });
    expect(screen.getByRole("dialog", { name: "设置" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "保存设置" })).toBeInTheDocument();
    expect(screen.getByRole("navigation", { name: "设置分区" })).toBeInTheDocument();
    expect(screen.getByText("选择本地 Obsidian Vault 后即可开始写作")).toBeInTheDocument();
  });

  test("choosing Japanese retranslates the tables at once, the dialog's own texts in English", () => {
    const { props, value } = open({ section: "language" });
    fireEvent.change(field("Interface language"), { target: { value: "ja" } });
    expect(screen.getByRole("dialog", { name: "設定" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "設定を保存" })).toBeInTheDocument();
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("言語と地域");
    expect(screen.getByRole("button", { name: "Account & quota" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Editing & saving" })).toBeInTheDocument();
    expect(value.language).toBe("en");
    expect(props.onSave).not.toHaveBeenCalled();
  });

  test("the language list names each language in its own language", () => {
    open({ section: "language" });
    expect([...(field("Interface language") as unknown as HTMLSelectElement).options].map((o) => [o.value, o.text])).toEqual([
      ["system", "Follow system"], ["zh-CN", "简体中文"], ["en", "English"], ["es", "Español"], ["ja", "日本語"], ["ko", "한국어"],
    ]);
  });
});

describe("validation and saving", () => {
  test("each row shows its message under its control and save stays disabled until it is mended", () => {
    const { props } = open();
    type("Note directory", "../outside");
    expect(field("Note directory")).toHaveAccessibleDescription("Enter a safe path inside the Vault");
    expect(field("Note directory")).toHaveAttribute("aria-invalid", "true");
    expect(saveButton()).toBeDisabled();
    type("Note directory", "   ");
    expect(field("Note directory")).toHaveAccessibleDescription("Directory is required");
    type("Note directory", "Notes");
    expect(field("Note directory")).not.toHaveAccessibleDescription();
    expect(saveButton()).toBeEnabled();
    expect(props.onSave).not.toHaveBeenCalled();
  });

  test("save hands back the working copy with the folders' trailing slashes removed", () => {
    const { props, value } = open();
    type("Note directory", "Inbox//");
    type("Daily note directory", " Journal/Daily/");
    fireEvent.click(saveButton());
    expect(savedSettings(props)).toEqual({ ...value, noteDirectory: "Inbox", dailyDirectory: " Journal/Daily" });
    expect(value.noteDirectory).toBe("Larkpen Notes");
    expect(props.onClose).not.toHaveBeenCalled();
  });

  test.each([
    ["saving", "Autosave delay", "Enter 100–10000 milliseconds"],
    ["appearance", "Editor font size", "Enter 12–24 pixels"],
    ["appearance", "Editor line height", "Enter 1.2–2.5"],
    ["ai", "Max output tokens", "Enter a valid token limit"],
  ] as const)("an emptied %s field %s holds 0 and fails its rule", (section, label, message) => {
    open({ section });
    type(label, "");
    expect(field(label).value).toBe("");
    expect(field(label)).toHaveAccessibleDescription(message);
    expect(saveButton()).toBeDisabled();
  });

  test("number fields save numbers", () => {
    const { props } = open({ section: "saving" });
    expect(field("Autosave delay")).toMatchObject({ min: "100", max: "10000", step: "100", value: "500" });
    type("Autosave delay", "1500");
    fireEvent.click(saveButton());
    expect(savedSettings(props).autosaveDelay).toBe(1500);
  });

  test("a stored theme outside the list blocks saving without a message until a listed one is picked", () => {
    const { props } = open({ section: "appearance", settings: { theme: "neon" as AppSettings["theme"] } });
    expect(saveButton()).toBeDisabled();
    expect(field("Theme")).not.toHaveAccessibleDescription();
    fireEvent.change(field("Theme"), { target: { value: "system" } });
    expect(saveButton()).toBeEnabled();
    fireEvent.click(saveButton());
    expect(savedSettings(props).theme).toBe("system");
  });

  test("a stored value outside its range opens on its section with its message, and can be mended and saved", () => {
    const { props } = open({ section: "account", settings: { aiMaxOutputTokens: 200000 } });
    expect(screen.getByRole("heading", { level: 2 })).toHaveAttribute("id", "settings-ai");
    expect(field("Max output tokens")).toHaveAccessibleDescription("Enter a valid token limit");
    expect(saveButton()).toBeDisabled();
    type("Max output tokens", "16000");
    fireEvent.click(saveButton());
    expect(savedSettings(props).aiMaxOutputTokens).toBe(16000);
  });

  test.each([
    ["Base URL", { aiBaseUrl: "http://example.com/v1" }, "Enter a secure endpoint", "https://cloud.example/api"],
    ["Model", { aiModel: "  " }, "Model is required", "larkpen-default"],
  ] as const)("a stored cloud %s that fails keeps its otherwise hidden row in view until saved", (label, stored, message, mended) => {
    const { props } = open({ section: "vault", settings: stored });
    expect(screen.getByRole("heading", { level: 2 })).toHaveAttribute("id", "settings-ai");
    expect(field(label)).toHaveAccessibleDescription(message);
    expect(saveButton()).toBeDisabled();
    type(label, mended);
    expect(field(label)).not.toHaveAccessibleDescription();
    fireEvent.click(saveButton());
    expect(props.onSave).toHaveBeenCalledTimes(1);
  });

  test("a failing onSave keeps the dialog open and the working copy, and says why until the next try", async () => {
    const onSave = vi.fn((): void => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    const { props } = open({ props: { onSave } });
    type("Note directory", "Drafts");
    await act(async () => fireEvent.click(saveButton()));
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(field("Note directory").value).toBe("Drafts");
    expect(screen.getByRole("alert")).toHaveTextContent("QuotaExceededError: The quota has been exceeded.");
    expect(props.onClose).not.toHaveBeenCalled();

    onSave.mockImplementation(() => {});
    await act(async () => fireEvent.click(saveButton()));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("a mouse press on the backdrop closes without saving; one inside the dialog does not", () => {
    const { container, props } = open();
    type("Note directory", "Drafts");
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.mouseDown(field("Note directory"));
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(container.querySelector(".settings-backdrop")!);
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(props.onSave).not.toHaveBeenCalled();
  });

  test("Escape does not close the dialog", () => {
    const { props } = open();
    fireEvent.keyDown(field("Note directory"), { key: "Escape" });
    expect(props.onClose).not.toHaveBeenCalled();
  });
});

describe("format section", () => {
  test("the date format's hint previews the pattern for now", () => {
    open({ section: "format" });
    type("Date format", "YYYY");
    expect(screen.getByText(`Preview: ${formatDatePattern(new Date(), "YYYY")}`)).toBeInTheDocument();
    expect(field("Date format")).toHaveAttribute("placeholder", "YYYY-MM-DD");
    type("Date format", "Week");
    expect(field("Date format")).toHaveAccessibleDescription("Include at least YYYY, MM, or DD");
  });

  test("the front matter switch edits the working copy", () => {
    const { props } = open({ section: "format" });
    expect(field("Create Frontmatter")).toBeChecked();
    fireEvent.click(field("Create Frontmatter"));
    fireEvent.click(saveButton());
    expect(savedSettings(props).frontmatter).toBe(false);
  });
});

describe("AI section", () => {
  test("the cloud provider shows the account's quota and no endpoint, model or key rows", () => {
    open({ section: "ai" });
    expect(screen.getByText("ann@example.com")).toBeInTheDocument();
    expect(screen.getByText("Used today 7 · Remaining 93")).toBeInTheDocument();
    expect(screen.queryByLabelText("Base URL")).toBeNull();
    expect(screen.queryByLabelText("API Key")).toBeNull();
    expect(screen.getByText("1–16000")).toBeInTheDocument();
    expect(bridge.calls("has_ai_api_key")).toEqual([]);
  });

  test("picking a provider applies its preset and leaves the token limit; too many tokens block the cloud", async () => {
    const { props } = open({ section: "ai", settings: { aiMaxOutputTokens: 50000 } });
    expect(saveButton()).toBeDisabled();
    fireEvent.change(field("Provider"), { target: { value: "openai" } });
    await answers();
    expect(field("Base URL").value).toBe(OPENAI_API_BASE);
    expect(field("Model").value).toBe("gpt-5.4");
    expect(field("Max output tokens").value).toBe("50000");
    expect(screen.getByText("1–200000")).toBeInTheDocument();
    type("Base URL", "http://localhost:11434/v1");
    type("Model", "llama3");
    fireEvent.change(field("Provider"), { target: { value: "custom" } });
    await answers();
    expect(field("Base URL").value).toBe("http://localhost:11434/v1");
    expect(field("Model").value).toBe("llama3");
    fireEvent.change(field("Provider"), { target: { value: "larkpen" } });
    expect(field("Max output tokens")).toHaveAccessibleDescription("Enter a valid token limit");
    type("Max output tokens", "16000");
    fireEvent.click(saveButton());
    expect(savedSettings(props)).toMatchObject({ aiProvider: "larkpen", aiBaseUrl: CLOUD_API_BASE, aiModel: "larkpen-default", aiMaxOutputTokens: 16000 });
  });

  test("endpoint and model rows show their messages", async () => {
    open({ section: "ai", settings: { aiProvider: "custom" } });
    await answers();
    type("Base URL", "http://example.com/v1");
    expect(field("Base URL")).toHaveAccessibleDescription("Enter a secure endpoint");
    type("Model", " ");
    expect(field("Model")).toHaveAccessibleDescription("Model is required");
  });
});

describe("API key row", () => {
  const keyField = () => field("API Key");
  const saveKey = () => screen.getByRole("button", { name: "Save key" });
  const hint = (text: string) => screen.getByText(text, { selector: "small" });

  test("opening with a key provider asks the store; saving sends the key as typed and empties the field", async () => {
    open({ section: "ai", settings: { aiProvider: "openai" } });
    expect(hint("Checking…")).toBeInTheDocument();
    await answers();
    expect(bridge.calls("has_ai_api_key")).toEqual([{ provider: "openai" }]);
    expect(hint("Not saved")).toBeInTheDocument();
    expect(keyField()).toHaveAttribute("type", "password");
    expect(keyField()).toHaveAttribute("autocomplete", "off");
    expect(keyField()).toHaveAttribute("placeholder", "");
    expect(saveKey()).toBeDisabled();
    fireEvent.change(keyField(), { target: { value: "   " } });
    expect(saveKey()).toBeDisabled();

    fireEvent.change(keyField(), { target: { value: "  sk-live-123 " } });
    await act(async () => fireEvent.click(saveKey()));
    expect(bridge.calls("save_ai_api_key")).toEqual([{ provider: "openai", apiKey: "  sk-live-123 " }]);
    expect(keyField().value).toBe("");
    expect(hint("Saved in system credentials")).toBeInTheDocument();
    expect(keyField()).toHaveAttribute("placeholder", "••••••••");
    expect(saveKey()).toBeDisabled();
  });

  test("the store is asked when the dialog opens, whichever section shows", async () => {
    open({ settings: { aiProvider: "custom" } });
    await answers();
    expect(bridge.calls("has_ai_api_key")).toEqual([{ provider: "custom" }]);
  });

  test("the save button is disabled while a save runs; a failed save keeps the key and shows the error hint", async () => {
    const pending = deferred<null>();
    bridge.handlers.save_ai_api_key = () => pending.promise;
    open({ section: "ai", settings: { aiProvider: "custom" } });
    await answers();
    fireEvent.change(keyField(), { target: { value: "sk-1" } });
    fireEvent.click(saveKey());
    expect(saveKey()).toBeDisabled();
    expect(hint("Checking…")).toBeInTheDocument();
    await act(async () => pending.reject("保存到系统凭据库失败: locked"));
    expect(hint("Credential operation failed")).toBeInTheDocument();
    expect(keyField().value).toBe("sk-1");
    expect(saveKey()).toBeEnabled();
  });

  test("delete asks first, then removes the key at once; closing by the backdrop leaves it deleted", async () => {
    bridge.handlers.has_ai_api_key = () => true;
    const { container, props } = open({ section: "ai", settings: { aiProvider: "openai" } });
    await answers();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    const confirmation = screen.getByRole("alertdialog", { name: "Delete API key?" });
    expect(confirmation).toHaveAccessibleDescription("AI features for this provider will stop working until a key is saved again.");
    fireEvent.click(within(confirmation).getByRole("button", { name: "Cancel" }));
    await answers();
    expect(bridge.calls("delete_ai_api_key")).toEqual([]);

    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete key" })));
    expect(bridge.calls("delete_ai_api_key")).toEqual([{ provider: "openai" }]);
    expect(hint("Not saved")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();

    fireEvent.mouseDown(container.querySelector(".settings-backdrop")!);
    expect(props.onClose).toHaveBeenCalled();
    expect(props.onSave).not.toHaveBeenCalled();
    expect(bridge.calls("save_ai_api_key")).toEqual([]);
  });

  test("a failed delete shows the error hint", async () => {
    bridge.handlers.has_ai_api_key = () => true;
    bridge.handlers.delete_ai_api_key = () => Promise.reject("删除系统凭据失败: denied");
    open({ section: "ai", settings: { aiProvider: "openai" } });
    await answers();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete key" })));
    expect(hint("Credential operation failed")).toBeInTheDocument();
  });

  test("a slow answer for the provider left behind is dropped", async () => {
    const slow = deferred<boolean>();
    bridge.handlers.has_ai_api_key = ({ provider }) => (provider === "openai" ? slow.promise : true);
    open({ section: "ai", settings: { aiProvider: "openai" } });
    fireEvent.change(field("Provider"), { target: { value: "custom" } });
    await answers();
    expect(hint("Saved in system credentials")).toBeInTheDocument();
    await act(async () => slow.resolve(false));
    expect(hint("Saved in system credentials")).toBeInTheDocument();
  });

  test("a key typed for one provider is dropped when the provider changes", async () => {
    open({ section: "ai", settings: { aiProvider: "openai" } });
    await answers();
    fireEvent.change(keyField(), { target: { value: "sk-openai" } });
    fireEvent.change(field("Provider"), { target: { value: "custom" } });
    await answers();
    expect(keyField().value).toBe("");
    expect(saveKey()).toBeDisabled();
  });

  test("the key never reaches the settings, storage, the console or the field's markup", async () => {
    const secret = "sk-secret-4f9a";
    const consoleSpies = (["log", "info", "warn", "error", "debug"] as const).map((name) => vi.spyOn(console, name));
    bridge.handlers.save_ai_api_key = () => Promise.reject("保存到系统凭据库失败: locked");
    const { props, container } = open({ section: "ai", settings: { aiProvider: "openai" } });
    await answers();
    fireEvent.change(keyField(), { target: { value: secret } });
    await act(async () => fireEvent.click(saveKey()));
    expect(keyField().value).toBe(secret);
    expect(keyField().getAttribute("value")).toBeNull();
    expect(container.innerHTML).not.toContain(secret);
    fireEvent.click(saveButton());

    expect(JSON.stringify(savedSettings(props))).not.toContain(secret);
    const stored = Object.keys(localStorage).map((key) => `${key}=${localStorage.getItem(key)}`).join("\n");
    expect(stored).not.toContain(secret);
    const sessionStored = Object.keys(sessionStorage).map((key) => sessionStorage.getItem(key)).join("\n");
    expect(sessionStored).not.toContain(secret);
    for (const spy of consoleSpies) {
      expect(JSON.stringify(spy.mock.calls)).not.toContain(secret);
      spy.mockRestore();
    }
  });
});

describe("shortcuts section", () => {
  const press = (label: string, init: KeyboardEventInit) => fireEvent.keyDown(field(label), init);

  test("one read-only field per command in toolbar order", () => {
    open({ section: "shortcuts" });
    const grid = document.querySelector(".shortcut-grid")!;
    expect([...grid.querySelectorAll("label > span")].map((span) => span.textContent)).toEqual([
      "Bold", "Italic", "Strikethrough", "Insert link", "Heading 1", "Heading 2", "Heading 3", "Bullet list", "Numbered list",
    ]);
    expect(field("Bold")).toHaveAttribute("readonly");
    expect(field("Bold").value).toBe("Mod-b");
  });

  test("a key press records a binding; a lone Shift changes nothing; Tab records Tab", () => {
    const { props } = open({ section: "shortcuts" });
    press("Bold", { key: "B", keyCode: 66, ctrlKey: true, shiftKey: true });
    expect(field("Bold").value).toBe("Mod-Shift-b");
    press("Bold", { key: "Shift", shiftKey: true });
    expect(field("Bold").value).toBe("Mod-Shift-b");
    // fireEvent answers false when the default action was prevented: Tab stays in the field.
    expect(fireEvent.keyDown(field("Italic"), { key: "Tab" })).toBe(false);
    fireEvent.click(saveButton());
    expect(savedSettings(props).shortcuts).toMatchObject({ bold: "Mod-Shift-b", italic: "Tab", link: "Mod-k" });
  });

  test("Backspace empties a binding and shows the message; a duplicate shows its own; reset restores the defaults", () => {
    open({ section: "shortcuts" });
    press("Insert link", { key: "Backspace" });
    expect(field("Insert link").value).toBe("");
    expect(screen.getByText("Shortcuts cannot be empty")).toHaveClass("settings-inline-error");
    expect(saveButton()).toBeDisabled();
    press("Insert link", { key: "I", metaKey: true });
    expect(screen.getByText("Shortcuts cannot be duplicated")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Reset defaults" }));
    expect(field("Insert link").value).toBe("Mod-k");
    expect(document.querySelector(".settings-inline-error")).toBeNull();
    expect(saveButton()).toBeEnabled();
  });
});

describe("account section", () => {
  test("the card, the quota figures and the stale note", () => {
    open({ section: "account", props: { usageStale: true } });
    expect(document.querySelector(".settings-account-avatar")).toHaveTextContent(/^A$/);
    expect(screen.getByText("ann@example.com")).toHaveAttribute("title", "ann@example.com");
    const figures = [...document.querySelectorAll(".settings-quota-grid > div")].map((cell) => cell.textContent);
    expect(figures).toEqual(["Daily quota100", "Used today7", "Remaining93"]);
    expect(screen.getByText("Quota may have changed")).toBeInTheDocument();
  });

  test("a blank display name shows the product's initial", () => {
    open({ section: "account", props: { account: { ...account, user: { ...account.user, displayName: "  " } } } });
    expect(document.querySelector(".settings-account-avatar")).toHaveTextContent(/^L$/);
    expect(screen.queryByText("Quota may have changed")).toBeNull();
  });

  test("refresh is disabled while it runs and usable again after a failure; sign out calls onLogout", async () => {
    const refresh = deferred<void>();
    const { props } = open({ section: "account", props: { onRefreshUsage: vi.fn(() => refresh.promise) } });
    fireEvent.click(screen.getByRole("button", { name: "Refresh quota" }));
    expect(screen.getByRole("button", { name: "Refreshing…" })).toBeDisabled();
    await act(async () => refresh.reject(new Error("offline")));
    expect(screen.getByRole("button", { name: "Refresh quota" })).toBeEnabled();
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    expect(props.onLogout).toHaveBeenCalledTimes(1);
  });
});

describe("vault section", () => {
  test("without a vault: not connected, and the button chooses one", () => {
    const { props } = open();
    expect(screen.getByText("No local Vault connected")).toBeInTheDocument();
    expect(screen.getByText("Not connected")).toHaveClass("settings-vault-state", "disconnected");
    fireEvent.click(screen.getByRole("button", { name: "Choose Vault" }));
    expect(props.onChooseVault).toHaveBeenCalledTimes(1);
  });

  test("with a vault: its name, its path as tooltip, authorized, and the switch button", () => {
    open({ props: { vault } });
    expect(screen.getByText("Notes")).toBeInTheDocument();
    expect(screen.getByText("/home/ann/Notes")).toHaveAttribute("title", "/home/ann/Notes");
    expect(screen.getByText("Authorized")).toHaveClass("settings-vault-state", "authorized");
    expect(screen.getByRole("button", { name: "Switch Vault" })).toBeInTheDocument();
  });
});
