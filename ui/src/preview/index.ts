export { MarkdownPreview } from "./MarkdownPreview";
export type { MarkdownPreviewHandle } from "./MarkdownPreview";
export { usePreview } from "./usePreview";
export type { PreviewFeature } from "./usePreview";
