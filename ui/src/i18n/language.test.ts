import { expectEveryKeyInEveryLanguage } from "../test/textTables";
import { createTranslator, localeTags, resolveLanguage, type UiLanguage } from "./language";
import { googleSignInTexts, uiTexts } from "./texts";

describe("resolveLanguage", () => {
  test.each([
    ["system", "zh-TW", "zh-CN"], ["system", "zh", "zh-CN"], ["system", "pt-BR", "en"], ["system", "es-MX", "es"],
    ["system", "JA", "ja"], ["system", "ko-KR", "ko"], ["system", "", "en"], ["ja", "es-ES", "ja"], ["zh-CN", "en", "zh-CN"],
    ["fr", "ja", "en"], ["zh-Hant", "en", "zh-CN"],
  ])("%s with the browser in %s", (setting, browser, language) => {
    expect(resolveLanguage(setting, browser)).toBe(language);
  });
});

describe("createTranslator", () => {
  test("workspace and sign-in texts in the language", () => {
    const ja = createTranslator("ja");
    expect(ja("saving")).toBe("保存中…");
    expect(ja("authGoogle")).toBe("Google でログイン");
    expect(createTranslator("ko")("search")).toBe("Vault 검색…");
    expect(createTranslator("en")("authResend")).toBe("seconds to resend");
  });

  test("a language without a table falls back to Chinese; unknown keys give nothing", () => {
    const odd = createTranslator("fr" as UiLanguage);
    expect(odd("saved")).toBe("已保存到 Vault");
    expect(odd("authOrEmail")).toBe("或使用邮箱");
    expect(createTranslator("en")("noSuchKey")).toBeUndefined();
    expect(createTranslator("en")("toString")).toBeUndefined();
  });
});

describe("text tables", () => {
  test.each([
    ["uiTexts", uiTexts],
    ["googleSignInTexts", googleSignInTexts],
  ] as const)("%s: every language has every key", (_name, table) => {
    expectEveryKeyInEveryLanguage(table);
  });

  test("locale tags", () => {
    expect(localeTags).toEqual({ "zh-CN": "zh-CN", en: "en-US", es: "es-ES", ja: "ja-JP", ko: "ko-KR" });
  });
});
