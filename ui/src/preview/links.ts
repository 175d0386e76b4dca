// The preview's own address schemes and the filter every rendered address
// passes. Vault references travel inside addresses percent-encoded, so any
// text (brackets, blanks, "#", "|") survives the Markdown parser intact.

export const VAULT_IMAGE_SCHEME = "vault-image:";
export const WIKILINK_SCHEME = "wikilink:";

// A lone surrogate has no UTF-8 form; it is encoded as U+FFFD rather than
// letting encodeURIComponent throw on a half-typed character.
const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** Percent-encodes the text's UTF-8 bytes, leaving A-Z a-z 0-9 - _ . ! ~ * ' ( ) as they are. */
export function encodeVaultTarget(text: string): string {
  return encodeURIComponent(text.replace(loneSurrogate, "\uFFFD"));
}

/** The exact inverse of `encodeVaultTarget`; null for text that does not decode. */
export function decodeVaultTarget(encoded: string): string | null {
  try {
    return decodeURIComponent(encoded);
  } catch {
    return null;
  }
}

/** The decoded rest of an address in the given scheme; undefined for another scheme, null when it does not decode. */
export function vaultTarget(address: string, scheme: string): string | null | undefined {
  return address.startsWith(scheme) ? decodeVaultTarget(address.slice(scheme.length)) : undefined;
}

const allowedAddress = /^(https?:|mailto:|#|wikilink:|vault-image:)/i;

/** The address filter of every rendered link and image: unchanged when allowed, else empty. */
export function allowPreviewUrl(address: string): string {
  return allowedAddress.test(address) ? address : "";
}

const externalAddress = /^(https?:|mailto:)/i;

/** The address to hand to the system opener for a clicked link, or null when the click does nothing. */
export function openerAddress(address: string): string | null {
  if (!externalAddress.test(address)) return null;
  try {
    // The shell's scope compares the scheme as written; the parser lower-cases it.
    return new URL(address).href;
  } catch {
    return null;
  }
}
