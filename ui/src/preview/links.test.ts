import { allowPreviewUrl, decodeVaultTarget, encodeVaultTarget, openerAddress } from "./links";

describe("vault target encoding", () => {
  test.each([
    ["AZaz09-_.!~*'()", "AZaz09-_.!~*'()"],
    ["photo.png|300", "photo.png%7C300"],
    ["maps/city.png", "maps%2Fcity.png"],
    ["Plans#Goals", "Plans%23Goals"],
    ["a b", "a%20b"],
    ["[x]", "%5Bx%5D"],
    ["ü", "%C3%BC"],
    ["你好", "%E4%BD%A0%E5%A5%BD"],
    ["😀", "%F0%9F%98%80"],
    ["100%", "100%25"],
    ["a\nb", "a%0Ab"],
    ["\uD800", "%EF%BF%BD"],
  ])("%j encodes as %s", (text, encoded) => {
    expect(encodeVaultTarget(text)).toBe(encoded);
  });

  test.each(["", "a b", "photo.png|300", "Projects/Plans.MD", "%41", "100%", "你好 😀", "'()*!~-_.", "\n\t ", "a+b=c&d?e"])(
    "decoding inverts the encoding of %j",
    (text) => {
      expect(decodeVaultTarget(encodeVaultTarget(text))).toBe(text);
    },
  );

  test.each(["%", "%zz", "%E4%BD", "%C3", "a%2"])("%j does not decode", (encoded) => {
    expect(decodeVaultTarget(encoded)).toBeNull();
  });
});

describe("address filter", () => {
  test.each([
    ["http://example.com/a.png", true],
    ["https://example.com", true],
    ["HTTPS://EXAMPLE.COM", true],
    ["mailto:someone@example.com", true],
    ["#user-content-fn-1", true],
    ["wikilink:Plans", true],
    ["WikiLink:Plans", true],
    ["vault-image:a.png", true],
    ["data:image/png;base64,AAAA", false],
    ["javascript:alert(1)", false],
    ["./report.pdf", false],
    ["report.pdf", false],
    ["/etc/passwd", false],
    ["file:///etc/passwd", false],
    ["ftp://example.com", false],
    ["tel:123", false],
    [" https://example.com", false],
    ["", false],
  ])("%j passes: %s", (address, passes) => {
    expect(allowPreviewUrl(address)).toBe(passes ? address : "");
  });
});

describe("opener address of a clicked link", () => {
  test.each([
    ["https://example.com/a?b=c#d", "https://example.com/a?b=c#d"],
    ["HTTPS://Example.com", "https://example.com/"],
    ["http://example.com", "http://example.com/"],
    ["mailto:someone@example.com", "mailto:someone@example.com"],
    ["#user-content-fn-1", null],
    ["", null],
    ["wikilink:Plans", null],
    ["https://", null],
  ])("%j opens %j", (address, opened) => {
    expect(openerAddress(address)).toBe(opened);
  });
});
