// One image of the preview: a vault image loaded through the back end, or
// a web image shown as it is; the missing-image text when there is none.

import { createContext, useContext, useEffect, useState } from "react";
import { readVaultImage, type VaultImageCache } from "./imageCache";
import { vaultTarget, VAULT_IMAGE_SCHEME } from "./links";

export const MISSING_IMAGE = "图片不可用：";

/** The preview's image cache; an image outside a preview loads on its own. */
export const ImageCacheContext = createContext<VaultImageCache | null>(null);

export interface VaultImageProps {
  /** The address after filtering. */
  src: string;
  alt?: string;
  notePath: string;
}

interface Loaded {
  /** The inputs the address was loaded for. */
  key: string;
  url: string;
}

export function VaultImage({ src, alt = "", notePath }: VaultImageProps) {
  const cache = useContext(ImageCacheContext);
  const reference = vaultTarget(src, VAULT_IMAGE_SCHEME);
  const key = `${notePath}\u0000${src}`;
  const cached = typeof reference === "string" ? cache?.peek(notePath, reference) : undefined;
  const [loaded, setLoaded] = useState<Loaded | null>(null);

  const wanted = typeof reference === "string" && cached === undefined ? reference : null;
  useEffect(() => {
    if (wanted === null) return;
    let current = true;
    const request = cache ? cache.load(notePath, wanted) : readVaultImage(notePath, wanted);
    void request.then((url) => {
      // An answer for inputs that have changed since, or for a removed image, is dropped.
      if (current && url !== null) setLoaded({ key, url });
    });
    return () => {
      current = false;
    };
  }, [cache, notePath, wanted, key]);

  const url = reference === undefined ? src : (cached ?? (loaded?.key === key ? loaded.url : ""));
  if (!url) return <span className="missing-image">{MISSING_IMAGE + alt}</span>;
  return <img src={url} alt={alt} loading="lazy" />;
}
