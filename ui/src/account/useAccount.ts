// The workspace's account state: restoring the stored sign-in at start, the
// usage refresh with its stale mark, and signing out.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { accountApi } from "../api/account";
import type { AccountSnapshot } from "../api/types";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import { failureText, isAuthenticationFailure } from "./failure";

/** A window focus refreshes the usage only when the last figures are older than this. */
export const USAGE_REFRESH_AFTER_MS = 300_000;

export interface AccountOptions {
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  /** Shows a failure in the workspace's error field. */
  showError: (text: string) => void;
  /** Runs after a confirmed sign-out succeeded (the settings dialog closes). */
  onSignedOut: () => void;
}

export interface AccountState {
  restoringAccount: boolean;
  account: AccountSnapshot | null;
  accountError: string;
  usageStale: boolean;
  lastUsageRefresh: number;
  restoreAccount: () => void;
  clearLocalSignIn: () => Promise<void>;
  authenticated: (account: AccountSnapshot) => void;
  refreshAccountUsage: () => Promise<void>;
  signOut: () => Promise<void>;
}

export function useAccount(options: AccountOptions): AccountState {
  const [restoringAccount, setRestoring] = useState(true);
  const [account, setAccount] = useState<AccountSnapshot | null>(null);
  const [accountError, setAccountError] = useState("");
  const [usageStale, setUsageStale] = useState(false);
  const [lastUsageRefresh, setLastUsageRefresh] = useState(0);
  const accountRef = useRef(account);
  accountRef.current = account;
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const aliveRef = useRef(true);

  useEffect(() => {
    aliveRef.current = true;
    return () => {
      aliveRef.current = false;
    };
  }, []);

  const restoreAccount = useCallback(() => {
    setRestoring(true);
    setAccountError("");
    accountApi.restore().then(
      (restored) => {
        if (!aliveRef.current) return;
        setAccount(restored ?? null);
        setUsageStale(false);
        if (restored) setLastUsageRefresh(Date.now());
        setRestoring(false);
      },
      (reason) => {
        if (!aliveRef.current) return;
        setAccountError(failureText(reason));
        setRestoring(false);
      },
    );
  }, []);

  useEffect(() => {
    restoreAccount();
  }, [restoreAccount]);

  const clearLocalSignIn = useCallback(async () => {
    try {
      await accountApi.logout();
      if (!aliveRef.current) return;
      setAccount(null);
      setAccountError("");
    } catch (reason) {
      if (aliveRef.current) setAccountError(failureText(reason));
    }
  }, []);

  const authenticated = useCallback((next: AccountSnapshot) => {
    setAccount(next);
    setUsageStale(false);
    setLastUsageRefresh(Date.now());
  }, []);

  const refreshAccountUsage = useCallback(async () => {
    if (!accountRef.current) return;
    try {
      const usage = await accountApi.refreshUsage();
      if (!aliveRef.current) return;
      setAccount((current) => (current ? { ...current, usage } : current));
      setUsageStale(false);
      setLastUsageRefresh(Date.now());
    } catch (reason) {
      if (!aliveRef.current) return;
      if (isAuthenticationFailure(failureText(reason))) setAccount(null);
      else setUsageStale(true);
    }
  }, []);

  const signOut = useCallback(async () => {
    const confirmed = await optionsRef.current.confirm({
      title: "退出 Larkpen？",
      message: "退出账号不会删除你的本地 Vault 或笔记。",
      confirmLabel: "确认退出",
      danger: true,
    });
    if (!confirmed) return;
    try {
      await accountApi.logout();
      if (!aliveRef.current) return;
      setAccount(null);
      optionsRef.current.onSignedOut();
      setUsageStale(false);
    } catch (reason) {
      if (aliveRef.current) optionsRef.current.showError(`退出登录失败：${failureText(reason)}`);
    }
  }, []);

  // The quota is refreshed when the window regains the focus and the figures are old.
  useEffect(() => {
    if (!account) return;
    const onFocus = () => {
      if (Date.now() - lastUsageRefresh > USAGE_REFRESH_AFTER_MS) void refreshAccountUsage();
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [account, lastUsageRefresh, refreshAccountUsage]);

  const state = {
    restoringAccount,
    account,
    accountError,
    usageStale,
    lastUsageRefresh,
    restoreAccount,
    clearLocalSignIn,
    authenticated,
    refreshAccountUsage,
    signOut,
  };
  // One object per change of a member (the callbacks keep theirs), so what shows the account renders again only then.
  return useMemo(() => state, Object.values(state));
}
