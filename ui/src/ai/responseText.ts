// The visible text of a Responses-style response object.

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

/** The output texts joined by line feeds and trimmed; fails when there are none. */
export function extractResponseText(response: unknown): string {
  const output = isObject(response) ? response.output : undefined;
  if (!Array.isArray(output)) throw new Error("AI 响应中没有可用输出");
  const texts: string[] = [];
  for (const item of output) {
    if (!isObject(item) || !Array.isArray(item.content)) continue;
    for (const part of item.content) {
      if (!isObject(part) || typeof part.text !== "string") continue;
      if (part.type === "output_text" || part.type === "text") texts.push(part.text);
    }
  }
  const text = texts.join("\n").trim();
  if (text === "") throw new Error("AI 没有返回文本结果");
  return text;
}
