import {
  attachmentReference,
  deleteConfirmation,
  dropLimitMessage,
  extensionForType,
  formatFileSize,
  incomingFileName,
  isReferenced,
} from "./attachmentRules";

test.each([
  [0, "0 B"],
  [1023, "1023 B"],
  [1024, "1.0 KB"],
  [1536, "1.5 KB"],
  [1_048_575, "1024.0 KB"],
  [1_048_576, "1.0 MB"],
  [5_242_880, "5.0 MB"],
])("%i bytes read %s", (bytes, text) => {
  expect(formatFileSize(bytes)).toBe(text);
});

test("an image is embedded, any other file linked beside the note", () => {
  expect(attachmentReference({ name: "chart.png", isImage: true })).toBe("![[chart.png]]");
  expect(attachmentReference({ name: "report.pdf", isImage: false })).toBe("[report.pdf](./report.pdf)");
});

test.each([
  ["image/jpeg", "jpg"],
  ["image/svg+xml", "svg"],
  ["image/png", "png"],
  ["application/pdf", "pdf"],
  ["", "bin"],
  ["image/", "bin"],
  ["text", "bin"],
])("the type %j gives the extension %j", (type, extension) => {
  expect(extensionForType(type)).toBe(extension);
});

describe("names of incoming files", () => {
  const now = new Date(Date.UTC(2026, 4, 1, 9, 30, 12, 345));
  const file = (name: string, type: string) => ({ name, type });

  test.each([
    ["a pasted screenshot without a name", file("", "image/png"), 0, "paste", "Pasted image 2026-05-01T09-30-12-345Z.png"],
    ['a pasted "image.png"', file("image.png", "image/png"), 0, "paste", "Pasted image 2026-05-01T09-30-12-345Z.png"],
    ["the second image of one paste", file("image.png", "image/png"), 1, "paste", "Pasted image 2026-05-01T09-30-12-345Z 2.png"],
    ["a pasted file with its own name", file("notes.txt", "text/plain"), 0, "paste", "notes.txt"],
    ['a dropped "image.png" keeps its name', file("image.png", "image/png"), 0, "drop", "image.png"],
    ["a nameless dropped JPEG", file("", "image/jpeg"), 0, "drop", "Dropped file 1.jpg"],
    ["a nameless dropped file of no type", file("", ""), 0, "drop", "Dropped file 1.bin"],
    ["the third nameless dropped SVG", file("", "image/svg+xml"), 2, "drop", "Dropped file 3.svg"],
  ] as const)("%s", (_, incoming, index, source, name) => {
    expect(incomingFileName(incoming, index, source, now)).toBe(name);
  });

  test("the size refusal names the file, or its place when it has no name", () => {
    expect(dropLimitMessage({ name: "big.mov" }, 1)).toBe("附件 big.mov 超过拖放 20 MB 限制，请使用附件面板上传");
    expect(dropLimitMessage({ name: "" }, 1)).toBe("附件 2 超过拖放 20 MB 限制，请使用附件面板上传");
  });
});

test.each([
  ["the embed names it", "see ![[chart.png]]", "chart.png", true],
  ["a link names it", "[chart.png](./chart.png)", "chart.png", true],
  ["plain text names it", "the chart.png from Monday", "chart.png", true],
  ["another file only", "![[chart.jpg]]", "chart.png", false],
  ["letter case differs", "CHART.PNG", "chart.png", false],
])("referenced when %s", (_, content, name, referenced) => {
  expect(isReferenced(content, name)).toBe(referenced);
});

test("the confirmation warns about a referenced file and is a danger dialog either way", () => {
  expect(deleteConfirmation("chart.png", true)).toEqual({
    title: "删除附件？",
    message: "附件“chart.png”仍被当前笔记引用，删除后引用将失效。",
    confirmLabel: "删除",
    detail: "chart.png",
    danger: true,
  });
  expect(deleteConfirmation("chart.png", false).message).toBe("删除附件“chart.png”？");
});
