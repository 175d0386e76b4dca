// The account menu at the bottom of the left rail: who is signed in, the AI
// quota, the account settings and signing out.

import { memo, useEffect, useRef, useState } from "react";
import { ChevronUp, LogOut, Settings, UserRound } from "lucide-react";
import type { AccountSnapshot } from "../api/types";
import "./account.css";

export interface AccountMenuProps {
  account: AccountSnapshot;
  usageStale: boolean;
  onOpenSettings: () => void;
  onLogout: () => void;
}

const STALE_NOTE = "额度可能已更新";

export const AccountMenu = memo(function AccountMenu({ account, usageStale, onOpenSettings, onLogout }: AccountMenuProps) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const { displayName, email } = account.user;
  const { usedToday, remaining } = account.usage;

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (rootRef.current && !rootRef.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [open]);

  const choose = (action: () => void) => {
    setOpen(false);
    action();
  };

  return (
    <div className="account-menu" ref={rootRef}>
      {open && (
        <div className="account-popover" role="menu">
          <div className="account-popover-identity">
            <strong title={displayName}>{displayName}</strong>
            <span title={email}>{email}</span>
          </div>
          <div className="account-quota-detail">
            <span>已用 {usedToday}</span>
            <span>剩余 {remaining}</span>
            {usageStale && <small>{STALE_NOTE}</small>}
          </div>
          <button type="button" role="menuitem" onClick={() => choose(onOpenSettings)}>
            <Settings aria-hidden="true" />
            账号设置
          </button>
          <button type="button" role="menuitem" className="account-logout" onClick={() => choose(onLogout)}>
            <LogOut aria-hidden="true" />
            退出登录
          </button>
        </div>
      )}
      <button
        type="button"
        className="account-trigger"
        aria-expanded={open}
        aria-label={`${displayName}，剩余 ${remaining}`}
        onClick={() => setOpen((value) => !value)}
      >
        <span className="account-avatar" aria-hidden="true">
          <UserRound />
        </span>
        <span className="account-trigger-copy">
          <strong>{displayName}</strong>
          <small>剩余 {remaining}</small>
        </span>
        {usageStale && <span className="account-stale-dot" title={STALE_NOTE} />}
        <ChevronUp className={open ? "open" : undefined} aria-hidden="true" />
      </button>
    </div>
  );
});
