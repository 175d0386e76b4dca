// The sign-in screen's hook: the form's state, the calls it makes (code,
// sign-in, registration) and the Google run, for the screen's life. The form
// lives in a small store so that every guard reads the state as it is now,
// not as the last render saw it: a second press before the redraw is refused.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { accountApi } from "../api/account";
import type { AccountSnapshot } from "../api/types";
import type { Translator, UiLanguage } from "../i18n/language";
import { createStore } from "../store/store";
import { useStore } from "../store/useStore";
import { failureText } from "./failure";
import { GoogleLoginRunner } from "./googleLogin";
import {
  canSubmit,
  codeSendable,
  initialSignInForm,
  signInFormReducer,
  type SignInAction,
  type SignInField,
  type SignInForm,
  type SignInMode,
} from "./signInForm";

export interface SignInFormControls {
  form: SignInForm;
  edit: (field: SignInField) => (value: string) => void;
  switchMode: (mode: SignInMode) => void;
  sendCode: () => Promise<void>;
  submit: (event: FormEvent<HTMLFormElement>) => Promise<void>;
  startGoogle: () => void;
  cancelGoogle: () => void;
}

/** The form's store and its dispatch, made once for the screen's life. */
function createFormStore() {
  const store = createStore<SignInForm>(initialSignInForm);
  const dispatch = (action: SignInAction) => store.setState(signInFormReducer(store.getState(), action));
  return { store, dispatch };
}

export function useSignInForm(language: UiLanguage, t: Translator, onAuthenticated: (account: AccountSnapshot) => void): SignInFormControls {
  const [{ store, dispatch }] = useState(createFormStore);
  const form = useStore(store);
  const onAuthenticatedRef = useRef(onAuthenticated);
  onAuthenticatedRef.current = onAuthenticated;

  const [runner] = useState(
    () =>
      new GoogleLoginRunner(
        accountApi,
        () => ({
          denied: t("authGoogleDenied"),
          timeout: t("authGoogleTimeout"),
          registrationDisabled: t("authGoogleRegistrationDisabled"),
          failed: t("authGoogleFailed"),
        }),
        () => ({
          onBusy: (busy) => dispatch({ type: "googleBusy", busy }),
          onStarted: () => dispatch({ type: "googleStarted" }),
          onError: (error) => dispatch({ type: "googleFailed", error }),
          onAuthenticated: (account) => onAuthenticatedRef.current(account),
        }),
      ),
  );
  // Leaving the screen ends a Google run and drops its attempt.
  useEffect(() => () => runner.dispose(), [runner]);

  const counting = form.countdown > 0;
  useEffect(() => {
    if (!counting) return;
    const timer = setInterval(() => dispatch({ type: "tick" }), 1000);
    return () => clearInterval(timer);
  }, [counting, dispatch]);

  const sendCode = async () => {
    const now = store.getState();
    if (!codeSendable(now)) return;
    dispatch({ type: "sendStarted" });
    try {
      const result = await accountApi.sendCode(now.email.trim(), language);
      dispatch({ type: "codeSent", retryAfter: result.retryAfter, notice: t("authCodeSent") });
    } catch (reason) {
      dispatch({ type: "sendFailed", error: failureText(reason) || t("authCodeFailed") });
    }
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const now = store.getState();
    if (!canSubmit(now)) return;
    dispatch({ type: "submitStarted" });
    try {
      const email = now.email.trim();
      const account =
        now.mode === "login"
          ? await accountApi.login({ email, password: now.password })
          : await accountApi.register({
              displayName: now.displayName.trim(),
              email,
              verificationCode: now.code,
              password: now.password,
            });
      onAuthenticatedRef.current(account);
      dispatch({ type: "submitEnded" });
    } catch (reason) {
      dispatch({ type: "submitFailed", error: failureText(reason) || t("authFailed") });
    }
  };

  return {
    form,
    edit: (field) => (value) => dispatch({ type: "edit", field, value }),
    switchMode: (mode) => dispatch({ type: "switchMode", mode }),
    sendCode,
    submit,
    startGoogle: () => void runner.start(),
    cancelGoogle: () => runner.cancel(),
  };
}
