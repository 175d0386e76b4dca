// What the window shows while the stored sign-in is restored, or when that failed.

import { CircleAlert, LoaderCircle } from "lucide-react";
import "./account.css";

export function AccountBootWaiting() {
  return (
    <main className="account-boot">
      <div role="status">
        <LoaderCircle aria-hidden="true" />
        <p>正在恢复登录状态…</p>
      </div>
    </main>
  );
}

export interface AccountBootErrorProps {
  error: string;
  onRetry: () => void;
  onClearLocal: () => void;
}

export function AccountBootError({ error, onRetry, onClearLocal }: AccountBootErrorProps) {
  return (
    <main className="account-boot">
      <div role="alert">
        <CircleAlert aria-hidden="true" />
        <p>暂时无法连接账号服务</p>
        <small>{error}</small>
        <div className="account-boot-actions">
          <button type="button" className="primary-button" onClick={onRetry}>
            重试
          </button>
          <button type="button" className="secondary" onClick={onClearLocal}>
            清除本地登录
          </button>
        </div>
      </div>
    </main>
  );
}
