// The footnotes section as the page shows it: the shell's elements, and in
// its list each item in a box of its own, laid down afresh only when that
// item changed. An item that cannot be rendered shows its definition's
// piece as text; a shell that cannot, every definition's.

import { createContext, memo, useContext, useMemo } from "react";
import type { Components, ExtraProps } from "react-markdown";
import { FaultBoundary } from "../components/FaultBoundary";
import { FOOTNOTE_ITEM, type FootnoteItem } from "./footnoteItems";
import { elementsOf, previewComponents, Rendered, SourceText, type PieceScope } from "./previewElements";
import type { ShownFootnotes } from "./previewScreen";

interface Section {
  items: readonly FootnoteItem[];
  sources: ShownFootnotes["sources"];
  scope: PieceScope;
}

const SectionContext = createContext<Section | null>(null);

const FootnoteItemBox = memo(function FootnoteItemBox({ item, text, scope }: { item: FootnoteItem; text: string; scope: PieceScope }) {
  return (
    <FaultBoundary key={item.key} where="preview" fallback={() => <SourceText text={text} />}>
      <Rendered tree={item.tree} text={text} scope={scope} />
    </FaultBoundary>
  );
});

/** Where the shell holds an item: the item's box. */
function ItemSlot({ node }: ExtraProps) {
  const section = useContext(SectionContext);
  const item = section?.items[Number(node?.properties.dataItem)];
  if (!section || !item) return null;
  return <FootnoteItemBox item={item} text={section.sources[item.place]?.text ?? ""} scope={section.scope} />;
}

const sectionComponents = { ...previewComponents, [FOOTNOTE_ITEM]: ItemSlot } as Components;

export function FootnotesSection({ footnotes, scope }: { footnotes: ShownFootnotes; scope: PieceScope }) {
  const section = useMemo<Section>(() => ({ items: footnotes.items, sources: footnotes.sources, scope }), [footnotes, scope]);
  const { shell } = footnotes;
  const elements = useMemo(() => shell && elementsOf(shell, sectionComponents), [shell]);
  const text = footnotes.sources.map((source) => source.text).join("");
  return (
    <FaultBoundary retry={shell} where="preview" fallback={() => <SourceText text={text} />}>
      {elements ? <SectionContext.Provider value={section}>{elements}</SectionContext.Provider> : <SourceText text={text} />}
    </FaultBoundary>
  );
}
