// The account section: who is signed in, the daily AI quota with its refresh,
// and signing out.

import { useEffect, useRef, useState } from "react";
import type { AccountSnapshot } from "../api/types";
import type { DialogTexts } from "./dialogTexts";
import { SettingsPage } from "./SettingRow";

export interface AccountSectionProps {
  account: AccountSnapshot;
  usageStale: boolean;
  onRefreshUsage: () => Promise<void>;
  onLogout: () => void;
  texts: DialogTexts;
}

/** The avatar's letter: the display name's first character, or the product's initial. */
export function avatarLetter(displayName: string): string {
  const first = [...displayName.trim()][0];
  return (first ?? "L").toUpperCase();
}

export function AccountSection({ account, usageStale, onRefreshUsage, onLogout, texts }: AccountSectionProps) {
  const { own } = texts;
  const { displayName, email } = account.user;
  const { quota, usedToday, remaining } = account.usage;
  const [refreshing, setRefreshing] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const refresh = async () => {
    setRefreshing(true);
    try {
      await onRefreshUsage();
    } catch {
      // The workspace's refresh reports its own failures (the stale note, a sign-out).
    } finally {
      if (mounted.current) setRefreshing(false);
    }
  };

  return (
    <SettingsPage section="account" texts={texts}>
      <div className="settings-account-card">
        <span className="settings-account-avatar" aria-hidden="true">
          {avatarLetter(displayName)}
        </span>
        <div className="settings-account-identity">
          <strong>{displayName}</strong>
          <span title={email}>{email}</span>
        </div>
      </div>
      <div className="settings-quota-grid">
        <div>
          <span>{own.dailyQuota}</span>
          <strong>{quota}</strong>
        </div>
        <div>
          <span>{own.usedToday}</span>
          <strong>{usedToday}</strong>
        </div>
        <div>
          <span>{own.remainingToday}</span>
          <strong>{remaining}</strong>
        </div>
      </div>
      <div className="settings-account-actions">
        {usageStale && <small>{own.quotaStale}</small>}
        <button type="button" className="secondary" disabled={refreshing} onClick={refresh}>
          {refreshing ? own.refreshing : own.refreshQuota}
        </button>
        <button type="button" className="secondary" onClick={onLogout}>
          {own.signOut}
        </button>
      </div>
    </SettingsPage>
  );
}
