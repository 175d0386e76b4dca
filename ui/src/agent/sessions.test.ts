import {
  agentInputText,
  conversationContext,
  newMessage,
  newSession,
  parseStoredSessions,
  sessionNameError,
  sessionsStorageKey,
  sessionTitle,
  withMessage,
  withNewSession,
  withoutSession,
  type AgentSession,
} from "./sessions";

const session = (id: string, messages: AgentSession["messages"] = []): AgentSession => ({ id, title: id, updatedAt: 1, messages });
const fresh = (list: AgentSession[]) => list.length === 1 && list[0]!.title === "新对话" && list[0]!.messages.length === 0;

describe("loading the stored list", () => {
  test.each([
    ["a missing entry", null],
    ["a JSON object", '{"id":"a","messages":[]}'],
    ["a list of numbers", "[1,2,3]"],
    ["text that is not JSON", "not json"],
    ["a list without a usable session", '[{"id":5,"messages":[]},{"id":"a"},null]'],
  ])("%s gives one new session", (_what, stored) => {
    const list = parseStoredSessions(stored, 7);
    expect(fresh(list)).toBe(true);
    expect(list[0]!.updatedAt).toBe(7);
    expect(list[0]!.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  test("usable sessions stay in order, as stored; others are dropped", () => {
    const stored = JSON.stringify([{ id: "a", messages: [], extra: 1 }, { id: "b" }, "x", { id: "c", messages: [{ bad: true }] }]);
    expect(parseStoredSessions(stored)).toEqual([
      { id: "a", messages: [], extra: 1 },
      { id: "c", messages: [{ bad: true }] },
    ]);
  });

  test("60 stored sessions: the first 50 are kept", () => {
    const stored = JSON.stringify(Array.from({ length: 60 }, (_, i) => session(`s${i}`)));
    const list = parseStoredSessions(stored);
    expect(list.map((s) => s.id)).toEqual(Array.from({ length: 50 }, (_, i) => `s${i}`));
  });

  test("the key names the vault, or local without one", () => {
    expect(sessionsStorageKey("/home/u/Vault")).toBe("larkpen-agent-sessions:/home/u/Vault");
    expect(sessionsStorageKey(undefined)).toBe("larkpen-agent-sessions:local");
  });
});

describe("titles", () => {
  test.each([
    ["a".repeat(24), "a".repeat(24)],
    ["a".repeat(25), `${"a".repeat(24)}…`],
    ["😀".repeat(12), "😀".repeat(12)],
    ["😀".repeat(13), `${"😀".repeat(12)}…`],
  ])("a first prompt of %j is titled %j", (prompt, title) => {
    expect(sessionTitle(prompt)).toBe(title);
  });

  test("only the first message titles a session", () => {
    let list = [session("a")];
    list = withMessage(list, "a", newMessage("user", "第一个问题"), 5);
    list = withMessage(list, "a", newMessage("user", "第二个问题"), 6);
    expect(list[0]).toMatchObject({ title: "第一个问题", updatedAt: 6 });
    expect(list[0]!.messages.map((m) => m.text)).toEqual(["第一个问题", "第二个问题"]);
  });

  test("a message for a session that is gone is dropped", () => {
    const list = [session("a")];
    expect(withMessage(list, "gone", newMessage("assistant", "x"))).toEqual(list);
  });

  test.each([
    ["x".repeat(80), undefined],
    ["x".repeat(81), "会话名称不能超过 80 个字符"],
  ])("a name of %#: %s", (name, error) => {
    expect(sessionNameError(name)).toBe(error);
  });
});

describe("the request's input", () => {
  test("a session of 30 messages gives its last 20, oldest first, with speakers", () => {
    const messages = Array.from({ length: 30 }, (_, i) => newMessage(i % 2 === 0 ? "user" : "assistant", `m${i}`));
    const context = conversationContext(messages);
    const parts = context.split("\n\n");
    expect(parts).toHaveLength(20);
    expect(parts[0]).toBe("用户：m10");
    expect(parts[1]).toBe("助手：m11");
    expect(parts[19]).toBe("助手：m29");
  });

  test("with earlier conversation", () => {
    expect(agentInputText("notes/a.md", "用户：hi\n\n助手：hello", "总结")).toBe(
      "当前笔记路径：notes/a.md\n\n此前对话：\n用户：hi\n\n助手：hello\n\n用户的新请求：总结",
    );
  });

  test("an empty session sends no earlier-conversation part", () => {
    expect(agentInputText("a.md", conversationContext([]), "hi")).toBe("当前笔记路径：a.md\n\n用户的新请求：hi");
  });
});

describe("the list", () => {
  test("a new session goes first and the fifty-first is dropped", () => {
    const list = Array.from({ length: 50 }, (_, i) => session(`s${i}`));
    const added = newSession();
    const next = withNewSession(list, added);
    expect(next).toHaveLength(50);
    expect(next[0]).toBe(added);
    expect(next.at(-1)!.id).toBe("s48");
  });

  test("deleting the only session leaves one new session", () => {
    expect(fresh(withoutSession([session("a")], "a"))).toBe(true);
    expect(withoutSession([session("a"), session("b")], "a").map((s) => s.id)).toEqual(["b"]);
  });
});
