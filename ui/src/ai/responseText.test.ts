import { extractResponseText } from "./responseText";

describe("extractResponseText", () => {
  test.each([
    [
      "output_text and text parts of one element, joined by a line feed",
      { output: [{ type: "message", content: [{ type: "output_text", text: "一" }, { type: "text", text: "二" }] }] },
      "一\n二",
    ],
    [
      "any element with a content array; refusals, reasoning and non-objects passed over",
      {
        output: [
          { type: "reasoning", summary: [{ type: "summary_text", text: "thinking" }] },
          null,
          "text",
          { type: "custom", content: [{ type: "refusal", refusal: "no" }, { type: "output_text", text: "  kept  " }, 7] },
          { type: "message", content: [{ type: "output_text", text: 3 }] },
        ],
      },
      "kept",
    ],
  ])("%s", (_what, response, text) => {
    expect(extractResponseText(response)).toBe(text);
  });

  test.each([
    ["no output", { id: "r" }, "AI 响应中没有可用输出"],
    ["output that is no array", { output: {} }, "AI 响应中没有可用输出"],
    ["a response that is no object", null, "AI 响应中没有可用输出"],
    ["only white space", { output: [{ content: [{ type: "output_text", text: " \n " }] }] }, "AI 没有返回文本结果"],
    ["an empty output", { output: [] }, "AI 没有返回文本结果"],
  ])("%s fails", (_what, response, message) => {
    expect(() => extractResponseText(response)).toThrow(new Error(message));
  });
});
