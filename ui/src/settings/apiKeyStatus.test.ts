import { deferred } from "../test/mockBridge";
import { ApiKeyTracker, type ApiKeyStatus, type ApiKeyStore } from "./apiKeyStatus";

type Call = { kind: "has" | "save" | "remove"; provider: string; apiKey?: string; answer: ReturnType<typeof deferred<unknown>> };

function setUp() {
  const calls: Call[] = [];
  const record = (kind: Call["kind"], provider: string, apiKey?: string) => {
    const answer = deferred<unknown>();
    calls.push({ kind, provider, apiKey, answer });
    return answer.promise;
  };
  const store: ApiKeyStore = {
    has: (provider) => record("has", provider) as Promise<boolean>,
    save: (provider, apiKey) => record("save", provider, apiKey),
    remove: (provider) => record("remove", provider),
  };
  const statuses: ApiKeyStatus[] = [];
  const tracker = new ApiKeyTracker(store, (status) => statuses.push(status));
  return { calls, statuses, tracker };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("ApiKeyTracker", () => {
  test.each([
    ["true", (c: Call) => c.answer.resolve(true), "saved"],
    ["false", (c: Call) => c.answer.resolve(false), "missing"],
    ["a failure", (c: Call) => c.answer.reject("读取系统凭据库失败: locked"), "error"],
  ] as const)("a check answering %s gives %s", async (_name, answer, status) => {
    const { calls, tracker } = setUp();
    tracker.select("openai");
    expect(tracker.status).toBe("checking");
    answer(calls[0]!);
    await settled();
    expect(tracker.status).toBe(status);
  });

  test("the cloud provider asks nothing", () => {
    const { calls, tracker } = setUp();
    tracker.select("larkpen");
    expect(calls).toEqual([]);
  });

  test("a slow first answer that comes after the provider changed is dropped", async () => {
    const { calls, statuses, tracker } = setUp();
    tracker.select("openai");
    tracker.select("custom");
    expect(calls.map((c) => [c.kind, c.provider])).toEqual([["has", "openai"], ["has", "custom"]]);
    calls[1]!.answer.resolve(true);
    await settled();
    calls[0]!.answer.resolve(false);
    await settled();
    expect(tracker.status).toBe("saved");
    expect(statuses).toEqual(["checking", "checking", "saved"]);
  });

  test("a check still under way when a save starts cannot overwrite the save's result", async () => {
    const { calls, tracker } = setUp();
    tracker.select("openai");
    const saved = tracker.save("  sk-test  ");
    expect(tracker.status).toBe("saving");
    expect(calls[1]).toMatchObject({ kind: "save", provider: "openai", apiKey: "  sk-test  " });
    calls[0]!.answer.resolve(false);
    await settled();
    expect(tracker.status).toBe("saving");
    calls[1]!.answer.resolve(null);
    expect(await saved).toBe(true);
    expect(tracker.status).toBe("saved");
  });

  test("a failed save gives error and false, so the field keeps the key", async () => {
    const { calls, tracker } = setUp();
    tracker.select("custom");
    calls[0]!.answer.resolve(false);
    const saved = tracker.save("sk");
    calls[1]!.answer.reject("保存到系统凭据库失败: denied");
    expect(await saved).toBe(false);
    expect(tracker.status).toBe("error");
  });

  test("delete gives missing, a failed delete error", async () => {
    const { calls, tracker } = setUp();
    tracker.select("openai");
    calls[0]!.answer.resolve(true);
    const removed = tracker.remove();
    calls[1]!.answer.resolve(null);
    expect(await removed).toBe(true);
    expect(tracker.status).toBe("missing");

    const failed = tracker.remove();
    calls[2]!.answer.reject("删除系统凭据失败: denied");
    expect(await failed).toBe(false);
    expect(tracker.status).toBe("error");
  });

  test("answers after the provider changed or the dialog closed change nothing", async () => {
    const { calls, statuses, tracker } = setUp();
    tracker.select("openai");
    calls[0]!.answer.resolve(true);
    await settled();
    const saved = tracker.save("sk");
    tracker.select("larkpen");
    calls[1]!.answer.resolve(null);
    expect(await saved).toBe(false);
    tracker.select("custom");
    tracker.release();
    calls[2]!.answer.resolve(true);
    await settled();
    expect(statuses).toEqual(["checking", "saved", "saving", "checking"]);
  });
});
