// The sign-in screen: e-mail and password, registration with an e-mail code,
// and Google sign-in finished in the system browser.

import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { ArrowRight, Feather, LoaderCircle, Mail } from "lucide-react";
import { accountApi } from "../api/account";
import type { AccountSnapshot } from "../api/types";
import { createTranslator, type UiLanguage } from "../i18n/language";
import { CLOUD_API_BASE } from "../model/settings";
import { failureText } from "./failure";
import { GoogleLoginRunner } from "./googleLogin";
import "./account.css";

type Mode = "login" | "register";

export interface DesktopAuthPanelProps {
  /** The interface language when the screen is shown; it keeps it while it shows. */
  language: UiLanguage;
  onAuthenticated: (account: AccountSnapshot) => void;
}

const MIN_REGISTER_PASSWORD = 10;

function cloudHost(): string {
  try {
    return new URL(CLOUD_API_BASE).host;
  } catch {
    return CLOUD_API_BASE;
  }
}

export function DesktopAuthPanel({ language: shownLanguage, onAuthenticated }: DesktopAuthPanelProps) {
  // The language is resolved once, when the screen is shown.
  const [language] = useState(shownLanguage);
  const t = useMemo(() => createTranslator(language), [language]);

  const [mode, setMode] = useState<Mode>("login");
  const [displayName, setDisplayName] = useState("");
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [sendingCode, setSendingCode] = useState(false);
  const [countdown, setCountdown] = useState(0);
  const [notice, setNotice] = useState("");
  const [error, setError] = useState("");
  const [googleBusy, setGoogleBusy] = useState(false);

  const onAuthenticatedRef = useRef(onAuthenticated);
  onAuthenticatedRef.current = onAuthenticated;
  const submittingRef = useRef(false);
  const sendingRef = useRef(false);
  const mountedRef = useRef(true);

  const runnerRef = useRef<GoogleLoginRunner | null>(null);
  if (!runnerRef.current) {
    runnerRef.current = new GoogleLoginRunner(
      accountApi,
      () => ({
        denied: t("authGoogleDenied"),
        timeout: t("authGoogleTimeout"),
        registrationDisabled: t("authGoogleRegistrationDisabled"),
        failed: t("authGoogleFailed"),
      }),
      () => ({
        onBusy: (busy) => mountedRef.current && setGoogleBusy(busy),
        onStarted: () => {
          setNotice("");
          setError("");
        },
        onError: (text) => mountedRef.current && setError(text),
        onAuthenticated: (account) => onAuthenticatedRef.current(account),
      }),
    );
  }
  const runner = runnerRef.current;

  useEffect(() => {
    document.documentElement.lang = language;
  }, [language]);

  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
      runner.dispose();
    };
  }, [runner]);

  const counting = countdown > 0;
  useEffect(() => {
    if (!counting) return;
    const timer = setInterval(() => setCountdown((value) => Math.max(0, value - 1)), 1000);
    return () => clearInterval(timer);
  }, [counting]);

  const trimmedEmail = email.trim();
  const ready =
    !googleBusy &&
    (mode === "login"
      ? trimmedEmail !== "" && password !== ""
      : displayName.trim() !== "" && trimmedEmail !== "" && code.length === 6 && password.length >= MIN_REGISTER_PASSWORD);
  const canSendCode = !googleBusy && trimmedEmail !== "" && !sendingCode && countdown <= 0;

  const switchMode = (next: Mode) => {
    if (googleBusy) return;
    setMode(next);
    setPassword("");
    setCode("");
    setNotice("");
    setError("");
  };

  const sendCode = async () => {
    if (!canSendCode || sendingRef.current) return;
    sendingRef.current = true;
    setSendingCode(true);
    setNotice("");
    setError("");
    try {
      const result = await accountApi.sendCode(trimmedEmail, language);
      if (!mountedRef.current) return;
      setCountdown(Math.max(0, Math.floor(Number(result.retryAfter) || 0)));
      setNotice(t("authCodeSent"));
    } catch (reason) {
      if (mountedRef.current) setError(failureText(reason) || t("authCodeFailed"));
    } finally {
      sendingRef.current = false;
      if (mountedRef.current) setSendingCode(false);
    }
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!ready || submittingRef.current) return;
    submittingRef.current = true;
    setSubmitting(true);
    setError("");
    try {
      const account =
        mode === "login"
          ? await accountApi.login({ email: trimmedEmail, password })
          : await accountApi.register({
              displayName: displayName.trim(),
              email: trimmedEmail,
              verificationCode: code,
              password,
            });
      onAuthenticatedRef.current(account);
    } catch (reason) {
      if (mountedRef.current) setError(failureText(reason) || t("authFailed"));
    } finally {
      submittingRef.current = false;
      if (mountedRef.current) setSubmitting(false);
    }
  };

  const submitLabel = mode === "login" ? t("authLoginSubmit") : t("authRegisterSubmit");
  const googleLabel = googleBusy ? t("authGoogleWaiting") : t("authGoogle");
  const sendLabel = countdown > 0 ? `${countdown} ${t("authResend")}` : t("authSendCode");

  return (
    <main className="desktop-auth-shell">
      <section className="desktop-auth-brand" aria-label="Larkpen">
        <div className="desktop-auth-lockup">
          <Feather aria-hidden="true" />
          <strong>Larkpen</strong>
        </div>
        <div className="desktop-auth-statement">
          <h1>Larkpen</h1>
          <p>{t("authWelcome")}</p>
        </div>
        <small>{cloudHost()}</small>
      </section>
      <section className="desktop-auth-panel">
        <form className="desktop-auth-form" onSubmit={submit}>
          <header>
            <h2>{mode === "login" ? t("authLoginTitle") : t("authRegisterTitle")}</h2>
            <p>{mode === "login" ? t("authLoginDetail") : t("authRegisterDetail")}</p>
          </header>
          <button
            type="button"
            className="desktop-google-auth"
            disabled={googleBusy}
            aria-label={googleLabel}
            onClick={() => void runner.start()}
          >
            {googleBusy ? (
              <LoaderCircle className="auth-spin" aria-hidden="true" />
            ) : (
              <span className="desktop-google-mark" aria-hidden="true">
                G
              </span>
            )}
            {googleLabel}
          </button>
          {googleBusy && (
            <button type="button" className="desktop-google-cancel" aria-label={t("authGoogleCancel")} onClick={() => runner.cancel()}>
              {t("authGoogleCancel")}
            </button>
          )}
          <div className="desktop-auth-divider">{t("authOrEmail")}</div>
          <div className="desktop-auth-segments" role="group" aria-label={t("authMode")}>
            <button type="button" className={mode === "login" ? "active" : undefined} disabled={googleBusy} onClick={() => switchMode("login")}>
              {t("authSignIn")}
            </button>
            <button
              type="button"
              className={mode === "register" ? "active" : undefined}
              disabled={googleBusy}
              onClick={() => switchMode("register")}
            >
              {t("authRegister")}
            </button>
          </div>
          {mode === "register" && (
            <label>
              {t("authDisplayName")}
              <input
                type="text"
                autoComplete="name"
                maxLength={50}
                value={displayName}
                disabled={googleBusy}
                onChange={(event) => setDisplayName(event.target.value)}
              />
            </label>
          )}
          <label>
            {t("authEmail")}
            <input
              type="email"
              autoComplete="email"
              placeholder="name@example.com"
              value={email}
              disabled={googleBusy}
              onChange={(event) => setEmail(event.target.value)}
            />
          </label>
          {mode === "register" && (
            <label>
              {t("authVerificationCode")}
              <span className="desktop-verification-field">
                <input
                  type="text"
                  autoComplete="one-time-code"
                  inputMode="numeric"
                  maxLength={6}
                  placeholder="123456"
                  value={code}
                  disabled={googleBusy}
                  onChange={(event) => setCode(event.target.value.replace(/\D/g, "").slice(0, 6))}
                />
                <button type="button" disabled={!canSendCode} aria-label={sendLabel} onClick={() => void sendCode()}>
                  {sendingCode ? (
                    <LoaderCircle className="auth-spin" aria-hidden="true" />
                  ) : countdown > 0 ? (
                    `${countdown}s`
                  ) : (
                    <>
                      <Mail aria-hidden="true" />
                      {t("authSendCode")}
                    </>
                  )}
                </button>
              </span>
            </label>
          )}
          <label>
            {t("authPassword")}
            <input
              type="password"
              autoComplete={mode === "login" ? "current-password" : "new-password"}
              minLength={mode === "login" ? 1 : MIN_REGISTER_PASSWORD}
              placeholder={mode === "login" ? t("authPasswordInput") : t("authPasswordMin")}
              value={password}
              disabled={googleBusy}
              onChange={(event) => setPassword(event.target.value)}
            />
          </label>
          <div className="desktop-auth-feedback" aria-live="polite">
            {notice && <p role="status">{notice}</p>}
            {error && (
              <p className="error" role="alert">
                {error}
              </p>
            )}
          </div>
          <button type="submit" className="desktop-auth-submit" disabled={!ready || submitting} aria-label={submitLabel}>
            {submitting ? (
              <LoaderCircle className="auth-spin" aria-hidden="true" />
            ) : (
              <>
                {submitLabel}
                <ArrowRight aria-hidden="true" />
              </>
            )}
          </button>
        </form>
      </section>
    </main>
  );
}
