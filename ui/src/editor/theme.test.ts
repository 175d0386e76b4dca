import { foldMarker } from "./theme";

test.each([
  [true, "heading-fold-marker open", "折叠章节"],
  [false, "heading-fold-marker closed", "展开章节"],
])("the fold marker when open is %s", (open, className, title) => {
  const marker = foldMarker(open);
  expect(marker.className).toBe(className);
  expect(marker.textContent).toBe("›");
  expect(marker.title).toBe(title);
});
