import {
  canSubmit,
  codeSendable,
  initialSignInForm,
  isReady,
  signInFormReducer,
  type SignInAction,
  type SignInForm,
} from "./signInForm";

const form = (patch: Partial<SignInForm> = {}): SignInForm => ({ ...initialSignInForm, ...patch });

const filledRegister = form({
  mode: "register",
  displayName: "Ann",
  email: "ann@example.com",
  code: "123456",
  password: "0123456789",
  notice: "sent",
  error: "old",
});

describe("signInFormReducer", () => {
  test.each<[string, Partial<SignInForm>, SignInAction, Partial<SignInForm>]>([
    ["an edit sets its field as typed", {}, { type: "edit", field: "password", value: " pw " }, { password: " pw " }],
    [
      "switching the mode empties password, code, notice and error and keeps name and e-mail",
      filledRegister,
      { type: "switchMode", mode: "login" },
      { ...filledRegister, mode: "login", password: "", code: "", notice: "", error: "" },
    ],
    ["switching while Google is busy changes nothing", { googleBusy: true, password: "pw" }, { type: "switchMode", mode: "register" }, { googleBusy: true, password: "pw" }],
    ["a code request empties the lines", { notice: "n", error: "e" }, { type: "sendStarted" }, { sendingCode: true, notice: "", error: "" }],
    ["a sent code starts the countdown", { sendingCode: true }, { type: "codeSent", retryAfter: 60, notice: "sent" }, { countdown: 60, notice: "sent" }],
    ["an unreadable wait is no wait", { sendingCode: true }, { type: "codeSent", retryAfter: "soon", notice: "sent" }, { countdown: 0, notice: "sent" }],
    ["a fractional or negative wait", { sendingCode: true }, { type: "codeSent", retryAfter: -2.5, notice: "sent" }, { countdown: 0, notice: "sent" }],
    ["a failed request shows its text and no countdown", { sendingCode: true }, { type: "sendFailed", error: "down" }, { error: "down" }],
    ["a tick counts down", { countdown: 2 }, { type: "tick" }, { countdown: 1 }],
    ["a tick stops at 0", { countdown: 0 }, { type: "tick" }, { countdown: 0 }],
    ["a submission empties the error and keeps the notice", { notice: "sent", error: "old" }, { type: "submitStarted" }, { submitting: true, notice: "sent" }],
    ["a finished submission", { submitting: true }, { type: "submitEnded" }, {}],
    ["a refused submission keeps every field", { ...filledRegister, submitting: true }, { type: "submitFailed", error: "no" }, { ...filledRegister, error: "no" }],
    ["a Google start empties the lines", { notice: "n", error: "e" }, { type: "googleStarted" }, {}],
    ["a Google run marks the form busy", {}, { type: "googleBusy", busy: true }, { googleBusy: true }],
    ["a failed Google run shows its text", { googleBusy: true }, { type: "googleFailed", error: "denied" }, { googleBusy: true, error: "denied" }],
  ])("%s", (_name, before, action, after) => {
    expect(signInFormReducer(form(before), action)).toEqual(form(after));
  });

  test("an action that changes nothing answers the same state", () => {
    const state = form({ googleBusy: true });
    expect(signInFormReducer(state, { type: "switchMode", mode: "register" })).toBe(state);
    expect(signInFormReducer(state, { type: "tick" })).toBe(state);
  });
});

describe("what the form allows", () => {
  test.each<[string, Partial<SignInForm>, boolean, boolean]>([
    // name, form, ready, code may be sent
    ["login with an e-mail and a one-character password", { email: " a@b.c ", password: "x" }, true, true],
    ["login with a blank e-mail", { email: "  ", password: "x" }, false, false],
    ["login without a password", { email: "a@b.c" }, false, true],
    ["a complete registration", filledRegister, true, true],
    ["registration with a five-digit code", { ...filledRegister, code: "12345" }, false, true],
    ["registration with a nine-character password", { ...filledRegister, password: "012345678" }, false, true],
    ["registration with a blank name", { ...filledRegister, displayName: "  " }, false, true],
    ["a Google run", { ...filledRegister, googleBusy: true }, false, false],
    ["a code being sent", { ...filledRegister, sendingCode: true }, true, false],
    ["a running countdown", { ...filledRegister, countdown: 3 }, true, false],
  ])("%s", (_name, patch, ready, sendable) => {
    expect(isReady(form(patch))).toBe(ready);
    expect(codeSendable(form(patch))).toBe(sendable);
  });

  test("a running submission refuses another", () => {
    expect(canSubmit(filledRegister)).toBe(true);
    expect(canSubmit({ ...filledRegister, submitting: true })).toBe(false);
  });
});
