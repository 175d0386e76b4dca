import type { AccountSnapshot, GoogleLoginPoll, GoogleLoginStart } from "../api/types";
import { deferred } from "../test/mockBridge";
import { GoogleLoginRunner, type GoogleLoginApi } from "./googleLogin";

const account: AccountSnapshot = {
  user: { id: "u1", email: "a@b.c", displayName: "Ann", createdAt: "" },
  usage: { quota: 100, usedToday: 1, remaining: 99, reset: "" },
};

const texts = { denied: "denied", timeout: "timeout", registrationDisabled: "closed", failed: "failed" };

function setup(polls: (GoogleLoginPoll | Error)[], start?: Partial<GoogleLoginStart> | Promise<GoogleLoginStart>) {
  const startAnswer: GoogleLoginStart = {
    attemptId: "a".repeat(64),
    pollSecret: "b".repeat(64),
    expiresIn: 60,
    expiresAt: Math.floor(Date.now() / 1000) + 60,
    pollIntervalMs: 1000,
    ...(start instanceof Promise ? {} : start),
  };
  const api = {
    startGoogleLogin: vi.fn(() => (start instanceof Promise ? start : Promise.resolve(startAnswer))),
    pollGoogleLogin: vi.fn(async () => {
      const next = polls.shift() ?? { status: "pending" };
      if (next instanceof Error) throw next.message;
      return next;
    }),
    cancelGoogleLogin: vi.fn(async (_attemptId: string): Promise<unknown> => null),
  };
  const hooks = { onBusy: vi.fn(), onStarted: vi.fn(), onError: vi.fn(), onAuthenticated: vi.fn() };
  const runner = new GoogleLoginRunner(api as GoogleLoginApi, () => texts, () => hooks);
  return { api, hooks, runner, startAnswer };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-08-27T09:00:00Z"));
});
afterEach(() => vi.useRealTimers());

test("pending then complete hands the account over; the first poll waits one interval", async () => {
  const { api, hooks, runner } = setup([{ status: "pending" }, { status: "complete", account }]);
  const run = runner.start();
  await vi.advanceTimersByTimeAsync(999);
  expect(api.pollGoogleLogin).not.toHaveBeenCalled();
  await vi.advanceTimersByTimeAsync(1);
  expect(api.pollGoogleLogin).toHaveBeenCalledWith("a".repeat(64), "b".repeat(64));
  await vi.advanceTimersByTimeAsync(1000);
  await run;
  expect(hooks.onAuthenticated).toHaveBeenCalledWith(account);
  expect(hooks.onError).not.toHaveBeenCalled();
  expect(api.cancelGoogleLogin).not.toHaveBeenCalled();
  expect(runner.isRunning).toBe(false);
});

test.each([
  ["access_denied", "denied"],
  ["expired", "timeout"],
  ["registration_disabled", "closed"],
  ["oauth_failed", "failed"],
  ["invalid", "failed"],
  ["cancelled", "failed"],
])("a failed attempt with %s shows %s at once and cancels it", async (code, text) => {
  const { api, hooks, runner } = setup([{ status: "failed", code }]);
  const run = runner.start();
  await vi.advanceTimersByTimeAsync(1000);
  await run;
  expect(hooks.onError).toHaveBeenCalledWith(text);
  expect(api.cancelGoogleLogin).toHaveBeenCalledWith("a".repeat(64));
  expect(api.pollGoogleLogin).toHaveBeenCalledTimes(1);
  expect(hooks.onBusy).toHaveBeenLastCalledWith(false);
});

test("three failing polls are tolerated and a pending answer resets the count", async () => {
  const boom = new Error("network");
  const { api, hooks, runner } = setup([boom, boom, boom, { status: "pending" }, boom, boom, boom, { status: "complete", account }]);
  const run = runner.start();
  await vi.advanceTimersByTimeAsync(8000);
  await run;
  expect(api.pollGoogleLogin).toHaveBeenCalledTimes(8);
  expect(hooks.onError).not.toHaveBeenCalled();
  expect(hooks.onAuthenticated).toHaveBeenCalledWith(account);
});

test("the fourth failing poll in a row ends the run with its text", async () => {
  const { api, hooks, runner } = setup([new Error("1"), new Error("2"), new Error("3"), new Error("service down")]);
  const run = runner.start();
  await vi.advanceTimersByTimeAsync(4000);
  await run;
  expect(api.pollGoogleLogin).toHaveBeenCalledTimes(4);
  expect(hooks.onError).toHaveBeenCalledWith("service down");
  expect(api.cancelGoogleLogin).toHaveBeenCalledTimes(1);
});

test("the deadline ends the run with the timeout text and never polls after it", async () => {
  const { api, hooks, runner } = setup([], { expiresAt: Math.floor(Date.now() / 1000) + 2, pollIntervalMs: 1500 });
  const run = runner.start();
  await vi.advanceTimersByTimeAsync(5000);
  await run;
  // One poll at 1.5 s; the next wait ends at the deadline (2 s) without a poll.
  expect(api.pollGoogleLogin).toHaveBeenCalledTimes(1);
  expect(hooks.onError).toHaveBeenCalledWith("timeout");
  expect(api.cancelGoogleLogin).toHaveBeenCalledTimes(1);
});

test("an expiry already past makes no poll", async () => {
  const { api, hooks, runner } = setup([], { expiresAt: Math.floor(Date.now() / 1000) - 1 });
  await runner.start();
  expect(api.pollGoogleLogin).not.toHaveBeenCalled();
  expect(hooks.onError).toHaveBeenCalledWith("timeout");
  expect(api.cancelGoogleLogin).toHaveBeenCalledWith("a".repeat(64));
});

test("a failed start shows the back end's text and leaves no attempt behind", async () => {
  const { api, hooks, runner } = setup([]);
  api.startGoogleLogin.mockRejectedValueOnce("无法打开浏览器");
  await runner.start();
  expect(hooks.onError).toHaveBeenCalledWith("无法打开浏览器");
  expect(api.cancelGoogleLogin).not.toHaveBeenCalled();
  expect(runner.isRunning).toBe(false);
});

test("cancel ends the wait at once, shows nothing and drops the attempt", async () => {
  const { api, hooks, runner } = setup([]);
  const run = runner.start();
  await vi.advanceTimersByTimeAsync(1500);
  runner.cancel();
  await run;
  expect(hooks.onError).not.toHaveBeenCalled();
  expect(api.cancelGoogleLogin).toHaveBeenCalledWith("a".repeat(64));
  expect(api.pollGoogleLogin).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(5000);
  expect(api.pollGoogleLogin).toHaveBeenCalledTimes(1);
  expect(hooks.onBusy).toHaveBeenLastCalledWith(false);
});

test("cancelling while the start is under way cancels that attempt when it answers", async () => {
  const pending = deferred<GoogleLoginStart>();
  const { api, hooks, runner, startAnswer } = setup([], pending.promise);
  const run = runner.start();
  runner.cancel();
  expect(api.cancelGoogleLogin).not.toHaveBeenCalled();
  pending.resolve({ ...startAnswer, attemptId: "c".repeat(64) });
  await run;
  await vi.advanceTimersByTimeAsync(0);
  expect(api.cancelGoogleLogin).toHaveBeenCalledWith("c".repeat(64));
  expect(api.pollGoogleLogin).not.toHaveBeenCalled();
  expect(hooks.onError).not.toHaveBeenCalled();
});

test("a new run may start right after a cancel; the old start's late answer leaves it alone", async () => {
  const first = deferred<GoogleLoginStart>();
  const { api, hooks, runner, startAnswer } = setup([{ status: "complete", account }], first.promise);
  const oldRun = runner.start();
  runner.cancel();
  api.startGoogleLogin.mockResolvedValueOnce({ ...startAnswer, attemptId: "d".repeat(64) });
  const newRun = runner.start();
  await vi.advanceTimersByTimeAsync(0);
  first.resolve({ ...startAnswer, attemptId: "e".repeat(64) });
  await oldRun;
  await vi.advanceTimersByTimeAsync(1000);
  await newRun;
  expect(api.cancelGoogleLogin).toHaveBeenCalledWith("e".repeat(64));
  expect(api.cancelGoogleLogin).not.toHaveBeenCalledWith("d".repeat(64));
  expect(api.pollGoogleLogin).toHaveBeenCalledWith("d".repeat(64), "b".repeat(64));
  expect(hooks.onAuthenticated).toHaveBeenCalledTimes(1);
});

test("a second start while running does nothing", async () => {
  const { api, runner } = setup([]);
  void runner.start();
  void runner.start();
  await vi.advanceTimersByTimeAsync(0);
  expect(api.startGoogleLogin).toHaveBeenCalledTimes(1);
  runner.dispose();
});

test("a cancel call that fails is ignored", async () => {
  const { api, hooks, runner } = setup([{ status: "failed", code: "access_denied" }]);
  api.cancelGoogleLogin.mockRejectedValue("Google 登录请求无效");
  const run = runner.start();
  await vi.advanceTimersByTimeAsync(1000);
  await run;
  expect(hooks.onError).toHaveBeenCalledWith("denied");
});
