import { act, fireEvent, render, screen } from "@testing-library/react";
import { deferred, installBridge, type MockBridge } from "../test/mockBridge";
import type { UiLanguage } from "../i18n/language";
import { DesktopAuthPanel } from "./DesktopAuthPanel";

const account = {
  user: { id: "u1", email: "ann@example.com", displayName: "Ann", createdAt: "" },
  usage: { quota: 100, usedToday: 0, remaining: 100, reset: "" },
};

let bridge: MockBridge;
beforeEach(() => {
  bridge = installBridge({
    send_skyfolio_verification_code: () => ({ expiresIn: 600, retryAfter: 3 }),
    login_skyfolio: () => account,
    register_skyfolio: () => account,
  });
});

function renderPanel(language: UiLanguage = "en") {
  const onAuthenticated = vi.fn();
  render(<DesktopAuthPanel language={language} onAuthenticated={onAuthenticated} />);
  return onAuthenticated;
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const submitButton = () => screen.getByRole("button", { name: "Sign in to Larkpen" });

test("the screen speaks its language and marks the page with it", () => {
  renderPanel("es");
  expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Bienvenido de nuevo");
  expect(screen.getByRole("button", { name: "Iniciar sesión con Google" })).toBeInTheDocument();
  expect(document.documentElement.lang).toBe("es");
});

test("login needs an e-mail and any password; the answer is handed over", async () => {
  const onAuthenticated = renderPanel();
  expect(submitButton()).toBeDisabled();
  type("Email", "  ann@example.com ");
  expect(submitButton()).toBeDisabled();
  type("Password", "x");
  expect(submitButton()).toBeEnabled();
  await act(async () => fireEvent.submit(submitButton().closest("form")!));
  expect(bridge.calls("login_skyfolio")).toEqual([{ input: { email: "ann@example.com", password: "x" } }]);
  expect(onAuthenticated).toHaveBeenCalledWith(account);
});

test("a refused sign-in shows the service's text and keeps the fields", async () => {
  bridge.handlers.login_skyfolio = () => Promise.reject("邮箱或密码错误");
  renderPanel();
  type("Email", "ann@example.com");
  type("Password", "wrong");
  await act(async () => fireEvent.submit(submitButton().closest("form")!));
  expect(screen.getByRole("alert")).toHaveTextContent("邮箱或密码错误");
  expect(field("Password").value).toBe("wrong");
});

test("a second submit while the first runs makes no second call", async () => {
  const answer = deferred<typeof account>();
  bridge.handlers.login_skyfolio = () => answer.promise;
  const onAuthenticated = renderPanel();
  type("Email", "ann@example.com");
  type("Password", "pw");
  const form = submitButton().closest("form")!;
  fireEvent.submit(form);
  fireEvent.submit(form);
  expect(bridge.calls("login_skyfolio")).toHaveLength(1);
  await act(async () => answer.resolve(account));
  expect(onAuthenticated).toHaveBeenCalledTimes(1);
});

test("an empty failure text falls back to the generic one", async () => {
  bridge.handlers.login_skyfolio = () => Promise.reject("");
  renderPanel();
  type("Email", "ann@example.com");
  type("Password", "pw");
  await act(async () => fireEvent.submit(submitButton().closest("form")!));
  expect(screen.getByRole("alert")).toHaveTextContent("Unable to sign in right now");
});

test.each([
  ["five-digit code", "12345", "0123456789", false],
  ["nine-character password", "123456", "012345678", false],
  ["complete form", "123456", "0123456789", true],
])("registration with a %s is ready: %s", (_name, code, password, ready) => {
  renderPanel();
  fireEvent.click(screen.getByRole("button", { name: "Register" }));
  type("Display name", "Ann");
  type("Email", "ann@example.com");
  type("Verification code", code);
  type("Password", password);
  expect(screen.getByRole("button", { name: "Create account" }).hasAttribute("disabled")).toBe(!ready);
});

test("the code field keeps only digits, at most six", () => {
  renderPanel();
  fireEvent.click(screen.getByRole("button", { name: "Register" }));
  type("Verification code", "a1b2c3d4e5f6g7");
  expect(field("Verification code").value).toBe("123456");
});

test("switching the mode empties password and code and keeps name and e-mail", () => {
  renderPanel();
  fireEvent.click(screen.getByRole("button", { name: "Register" }));
  type("Display name", "Ann");
  type("Email", "ann@example.com");
  type("Verification code", "123456");
  type("Password", "0123456789");
  fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
  expect(field("Email").value).toBe("ann@example.com");
  expect(field("Password").value).toBe("");
  fireEvent.click(screen.getByRole("button", { name: "Register" }));
  expect(field("Display name").value).toBe("Ann");
  expect(field("Verification code").value).toBe("");
});

test("a sent code starts the countdown, which runs down once a second", async () => {
  vi.useFakeTimers();
  try {
    renderPanel();
    fireEvent.click(screen.getByRole("button", { name: "Register" }));
    const send = () => screen.getByRole("button", { name: /Send code|seconds to resend/ });
    expect(send()).toBeDisabled();
    type("Email", " ann@example.com ");
    await act(async () => fireEvent.click(send()));
    expect(bridge.calls("send_skyfolio_verification_code")).toEqual([{ email: "ann@example.com", language: "en" }]);
    expect(screen.getByRole("status")).toHaveTextContent("Verification code sent. Check your inbox.");
    expect(send()).toHaveTextContent("3s");
    expect(send()).toHaveAccessibleName("3 seconds to resend");
    expect(send()).toBeDisabled();
    await act(async () => vi.advanceTimersByTime(1000));
    expect(send()).toHaveTextContent("2s");
    await act(async () => vi.advanceTimersByTime(2000));
    expect(send()).toHaveAccessibleName("Send code");
    expect(send()).toBeEnabled();
  } finally {
    vi.useRealTimers();
  }
});

test("a code with no wait may be asked again at once; a failure shows its text", async () => {
  bridge.handlers.send_skyfolio_verification_code = () => ({ expiresIn: 600, retryAfter: 0 });
  renderPanel();
  fireEvent.click(screen.getByRole("button", { name: "Register" }));
  type("Email", "ann@example.com");
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send code" })));
  expect(screen.getByRole("button", { name: "Send code" })).toBeEnabled();
  bridge.handlers.send_skyfolio_verification_code = () => Promise.reject("");
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send code" })));
  expect(screen.getByRole("alert")).toHaveTextContent("Could not send the code");
});

test("registration sends the trimmed fields and the password as typed", async () => {
  const onAuthenticated = renderPanel();
  fireEvent.click(screen.getByRole("button", { name: "Register" }));
  type("Display name", " Ann ");
  type("Email", " ann@example.com ");
  type("Verification code", "654321");
  type("Password", " 0123456789 ");
  await act(async () => fireEvent.submit(screen.getByRole("button", { name: "Create account" }).closest("form")!));
  expect(bridge.calls("register_skyfolio")).toEqual([
    { input: { displayName: "Ann", email: "ann@example.com", verificationCode: "654321", password: " 0123456789 " } },
  ]);
  expect(onAuthenticated).toHaveBeenCalledWith(account);
});

test("a Google run disables the form and its cancel is quiet", async () => {
  const attemptId = "a".repeat(64);
  bridge.handlers.start_google_skyfolio_login = () => ({
    attemptId,
    pollSecret: "b".repeat(64),
    expiresIn: 600,
    expiresAt: Math.floor(Date.now() / 1000) + 600,
    pollIntervalMs: 1000,
  });
  bridge.handlers.poll_google_skyfolio_login = () => ({ status: "pending" });
  bridge.handlers.cancel_google_skyfolio_login = () => null;
  renderPanel();
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign in with Google" })));
  expect(screen.getByRole("button", { name: "Waiting for browser authorization" })).toBeDisabled();
  expect(field("Email")).toBeDisabled();
  expect(screen.getByRole("button", { name: "Register" })).toBeDisabled();
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Cancel Google sign-in" })));
  expect(bridge.calls("cancel_google_skyfolio_login")).toEqual([{ attemptId }]);
  expect(screen.getByRole("button", { name: "Sign in with Google" })).toBeEnabled();
  expect(screen.queryByRole("alert")).toBeNull();
});

test("leaving the screen during a Google run drops the attempt", async () => {
  const attemptId = "f".repeat(64);
  bridge.handlers.start_google_skyfolio_login = () => ({
    attemptId,
    pollSecret: "b".repeat(64),
    expiresIn: 600,
    expiresAt: Math.floor(Date.now() / 1000) + 600,
    pollIntervalMs: 1000,
  });
  bridge.handlers.cancel_google_skyfolio_login = () => null;
  const { unmount } = render(<DesktopAuthPanel language="en" onAuthenticated={vi.fn()} />);
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign in with Google" })));
  unmount();
  expect(bridge.calls("cancel_google_skyfolio_login")).toEqual([{ attemptId }]);
  expect(bridge.calls("poll_google_skyfolio_login")).toHaveLength(0);
});
