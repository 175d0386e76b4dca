import { describe, expect, it, vi } from "vitest";
import { SETTINGS_STORAGE_KEY } from "./record";
import { defaultSettings } from "./schema";
import { SettingsStore } from "./settingsStore";

function memoryStorage(stored: Record<string, string> = {}) {
  return {
    getItem: (key: string) => stored[key] ?? null,
    setItem: vi.fn((key: string, value: string) => {
      stored[key] = value;
    }),
  };
}

describe("the settings store", () => {
  it("loads the stored record once, and a save stores the new one, puts it in use and tells the listeners", () => {
    const storage = memoryStorage({ [SETTINGS_STORAGE_KEY]: JSON.stringify({ theme: "dark" }) });
    const store = new SettingsStore(storage);
    expect(store.getState().theme).toBe("dark");
    const told = vi.fn();
    store.subscribe(told);
    const next = { ...store.getState(), theme: "light" as const, autosaveDelay: 800 };
    store.save(next);
    expect(store.getState()).toBe(next);
    expect(JSON.parse(storage.setItem.mock.calls[0]![1])).toMatchObject({ theme: "light", autosaveDelay: 800 });
    expect(told).toHaveBeenCalledTimes(1);
  });

  it("keeps the record in use and tells no one when the storage refuses the save", () => {
    const storage = memoryStorage();
    storage.setItem.mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    const store = new SettingsStore(storage);
    const told = vi.fn();
    store.subscribe(told);
    expect(() => store.save({ ...defaultSettings, theme: "dark" })).toThrow("QuotaExceededError");
    expect(store.getState().theme).toBe("system");
    expect(told).not.toHaveBeenCalled();
  });

  it("resolves the interface language from the saved setting and, for system, from the system's languages as they change", () => {
    let system = "ja-JP";
    const store = new SettingsStore(memoryStorage(), () => system);
    expect(store.uiLanguage()).toBe("ja");
    const told = vi.fn();
    store.subscribe(told);
    const stop = store.followSystemLanguage();
    system = "ko-KR";
    window.dispatchEvent(new Event("languagechange"));
    expect(told).toHaveBeenCalledTimes(1);
    expect(store.uiLanguage()).toBe("ko");
    store.save({ ...store.getState(), language: "es" });
    expect(store.uiLanguage()).toBe("es");
    stop();
    window.dispatchEvent(new Event("languagechange"));
    expect(told).toHaveBeenCalledTimes(2);
  });
});
