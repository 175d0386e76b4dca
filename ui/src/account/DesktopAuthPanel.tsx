// The sign-in screen: e-mail and password, registration with an e-mail code,
// and Google sign-in finished in the system browser.

import { useEffect, useMemo, useState } from "react";
import { ArrowRight, Feather, LoaderCircle, Mail } from "lucide-react";
import type { AccountSnapshot } from "../api/types";
import { createTranslator, type UiLanguage } from "../i18n/language";
import { CLOUD_API_BASE } from "../model/settings";
import { codeSendable, isReady, MIN_REGISTER_PASSWORD } from "./signInForm";
import { useSignInForm } from "./useSignInForm";
import "./account.css";

export interface DesktopAuthPanelProps {
  /** The interface language when the screen is shown; it keeps it while it shows. */
  language: UiLanguage;
  onAuthenticated: (account: AccountSnapshot) => void;
}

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
  const { form, edit, switchMode, sendCode, submit, startGoogle, cancelGoogle } = useSignInForm(language, t, onAuthenticated);
  const { mode, displayName, email, code, password, submitting, sendingCode, countdown, notice, error, googleBusy } = form;
  const setDisplayName = edit("displayName");
  const setEmail = edit("email");
  const setCode = edit("code");
  const setPassword = edit("password");
  const ready = isReady(form);
  const canSendCode = codeSendable(form);

  useEffect(() => {
    document.documentElement.lang = language;
  }, [language]);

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
        <form className="desktop-auth-form" onSubmit={(event) => void submit(event)}>
          <header>
            <h2>{mode === "login" ? t("authLoginTitle") : t("authRegisterTitle")}</h2>
            <p>{mode === "login" ? t("authLoginDetail") : t("authRegisterDetail")}</p>
          </header>
          <button
            type="button"
            className="desktop-google-auth"
            disabled={googleBusy}
            aria-label={googleLabel}
            onClick={startGoogle}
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
            <button type="button" className="desktop-google-cancel" aria-label={t("authGoogleCancel")} onClick={cancelGoogle}>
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
                  // No maxLength: the web view would cut a paste such as "code: 123456" before its
                  // digits are picked out; the change handler keeps six at most.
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
