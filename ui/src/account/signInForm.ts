// The sign-in screen's form: its fields, the calls it waits for, the code's
// countdown and the lines it shows, as one state changed only by the actions
// below. No React, no DOM. The Google run's own bookkeeping (run number,
// attempt, pending wait) is the runner's, in googleLogin.ts; the form only
// knows whether a run is busy.

export type SignInMode = "login" | "register";

export type SignInField = "displayName" | "email" | "code" | "password";

export interface SignInForm {
  mode: SignInMode;
  displayName: string;
  email: string;
  code: string;
  password: string;
  submitting: boolean;
  sendingCode: boolean;
  /** Whole seconds until another code may be asked for. */
  countdown: number;
  notice: string;
  error: string;
  googleBusy: boolean;
}

export type SignInAction =
  | { type: "edit"; field: SignInField; value: string }
  | { type: "switchMode"; mode: SignInMode }
  | { type: "sendStarted" }
  | { type: "codeSent"; retryAfter: unknown; notice: string }
  | { type: "sendFailed"; error: string }
  | { type: "tick" }
  | { type: "submitStarted" }
  | { type: "submitEnded" }
  | { type: "submitFailed"; error: string }
  | { type: "googleStarted" }
  | { type: "googleBusy"; busy: boolean }
  | { type: "googleFailed"; error: string };

export const MIN_REGISTER_PASSWORD = 10;
export const CODE_LENGTH = 6;

export const initialSignInForm: Readonly<SignInForm> = Object.freeze({
  mode: "login",
  displayName: "",
  email: "",
  code: "",
  password: "",
  submitting: false,
  sendingCode: false,
  countdown: 0,
  notice: "",
  error: "",
  googleBusy: false,
});

/** The wait the service asked for, in whole seconds; anything unreadable is no wait. */
function countdownFrom(retryAfter: unknown): number {
  return Math.max(0, Math.floor(Number(retryAfter) || 0));
}

export function signInFormReducer(state: SignInForm, action: SignInAction): SignInForm {
  switch (action.type) {
    case "edit":
      return { ...state, [action.field]: action.value };
    case "switchMode":
      // The name and e-mail stay; what belongs to the other mode goes.
      if (state.googleBusy) return state;
      return { ...state, mode: action.mode, password: "", code: "", notice: "", error: "" };
    case "sendStarted":
      return { ...state, sendingCode: true, notice: "", error: "" };
    case "codeSent":
      return { ...state, sendingCode: false, countdown: countdownFrom(action.retryAfter), notice: action.notice };
    case "sendFailed":
      return { ...state, sendingCode: false, error: action.error };
    case "tick":
      return state.countdown > 0 ? { ...state, countdown: state.countdown - 1 } : state;
    case "submitStarted":
      // The notice stays: it may still say where the code went.
      return { ...state, submitting: true, error: "" };
    case "submitEnded":
      return { ...state, submitting: false };
    case "submitFailed":
      return { ...state, submitting: false, error: action.error };
    case "googleStarted":
      return { ...state, notice: "", error: "" };
    case "googleBusy":
      return { ...state, googleBusy: action.busy };
    case "googleFailed":
      return { ...state, error: action.error };
  }
}

/** The trimmed fields and the password as typed are what a sign-in or registration sends. */
export function isReady(state: SignInForm): boolean {
  if (state.googleBusy) return false;
  const email = state.email.trim();
  if (state.mode === "login") return email !== "" && state.password !== "";
  return (
    state.displayName.trim() !== "" &&
    email !== "" &&
    state.code.length === CODE_LENGTH &&
    state.password.length >= MIN_REGISTER_PASSWORD
  );
}

export function canSubmit(state: SignInForm): boolean {
  return isReady(state) && !state.submitting;
}

export function codeSendable(state: SignInForm): boolean {
  return !state.googleBusy && state.email.trim() !== "" && !state.sendingCode && state.countdown <= 0;
}
