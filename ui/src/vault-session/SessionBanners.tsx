import { useMemo } from "react";
import { CircleAlert, CircleCheck, LoaderCircle, RefreshCw, TriangleAlert } from "lucide-react";
import { DiffPanel } from "../components/DiffPanel";
import { serializeNote } from "../model/note";
import type { RecoveryBackup } from "../api/types";
import type { ConflictState, SaveState, SessionState, VaultSession } from "./session";

/** What the banners show of the session's state. */
export type BannerState = Pick<SessionState, "activeConflict" | "offeredRecovery" | "failedSave" | "failedSaveCopied">;

type BannerActions = Pick<
  VaultSession,
  "reloadFromDisk" | "keepLocalCopy" | "overwriteDisk" | "rereadConflictDisk" | "discardRecovery" | "restoreRecovery" | "retryFailedSave"
>;
import { DISK_UNREADABLE, FAILED_SAVE_COPIED, FAILED_SAVE_ONLY_HERE, REREAD_DISK } from "./texts";
import "./session.css";

export interface ConflictBannerProps {
  conflict: ConflictState;
  onReload: () => void;
  onKeepCopy: () => void;
  onOverwrite: () => void;
  onReread: () => void;
}

/**
 * The three ways out of a write conflict, above the line diff of disk and
 * local text. While the disk text cannot be read the view says so, and the
 * overwrite waits until the user has seen what it would replace.
 */
export function ConflictBanner({ conflict, onReload, onKeepCopy, onOverwrite, onReread }: ConflictBannerProps) {
  const local = useMemo(() => serializeNote(conflict.local), [conflict.local]);
  const unreadable = conflict.diskContent === null;
  return (
    <>
      <div className="conflict-banner" role="alert">
        <TriangleAlert size={18} aria-hidden="true" />
        <span>
          <strong>检测到外部修改</strong>
          Obsidian 中的版本比当前编辑版本更新，尚未覆盖。
        </span>
        <button type="button" className="secondary" onClick={onReload}>
          重新加载磁盘版本
        </button>
        <button type="button" className="secondary" onClick={onKeepCopy}>
          另存为副本
        </button>
        <button type="button" className="danger danger-button" onClick={onOverwrite} disabled={unreadable}>
          保留并覆盖
        </button>
      </div>
      {conflict.diskContent === null ? (
        <section className="diff-panel diff-unreadable" role="alert">
          <span>
            {DISK_UNREADABLE}
            {conflict.diskError}
          </span>
          <button type="button" onClick={onReread}>
            {REREAD_DISK}
          </button>
        </section>
      ) : (
        <DiffPanel disk={conflict.diskContent} local={local} />
      )}
    </>
  );
}

export interface RecoveryBannerProps {
  backup: RecoveryBackup;
  onDiscard: () => void;
  onRestore: () => void;
}

export function RecoveryBanner({ backup, onDiscard, onRestore }: RecoveryBannerProps) {
  return (
    <div className="recovery-banner" role="status">
      <TriangleAlert size={18} aria-hidden="true" />
      <span>
        <strong>发现未完成的编辑</strong>
        {backup.path}
      </span>
      <button type="button" className="secondary" onClick={onDiscard}>
        忽略
      </button>
      <button type="button" className="secondary" onClick={onRestore}>
        恢复内容
      </button>
    </div>
  );
}

/** A failed save; it claims a backup only while a recovery copy holds the failed text. */
export function FailedSaveBanner({ copied, onRetry }: { copied: boolean; onRetry: () => void }) {
  return (
    <div className="recovery-banner error" role="alert">
      <TriangleAlert size={18} aria-hidden="true" />
      <span>
        <strong>内容尚未写入 Vault</strong>
        {copied ? FAILED_SAVE_COPIED : FAILED_SAVE_ONLY_HERE}
      </span>
      <button type="button" className="secondary" onClick={onRetry}>
        重试保存
      </button>
    </div>
  );
}

/** The one banner the workspace shows: a conflict first, else a recovery offer, else a failed save. */
export function SessionBanners({ state, session }: { state: BannerState; session: BannerActions }) {
  if (state.activeConflict) {
    return (
      <ConflictBanner
        conflict={state.activeConflict}
        onReload={() => void session.reloadFromDisk()}
        onKeepCopy={() => void session.keepLocalCopy()}
        onOverwrite={() => void session.overwriteDisk()}
        onReread={() => void session.rereadConflictDisk()}
      />
    );
  }
  if (state.offeredRecovery) {
    return (
      <RecoveryBanner
        backup={state.offeredRecovery}
        onDiscard={() => void session.discardRecovery()}
        onRestore={() => void session.restoreRecovery()}
      />
    );
  }
  if (state.failedSave) return <FailedSaveBanner copied={state.failedSaveCopied} onRetry={session.retryFailedSave} />;
  return null;
}

export type SaveStatusKey = "saving" | "saveFailed" | "saved" | "savedLocal" | "notStored";

export interface SaveStatusProps {
  saveState: SaveState;
  hasVault: boolean;
  /** Labels in the interface language. */
  label: (key: SaveStatusKey) => string;
}

const statusKeys: Record<Exclude<SaveState, "saved">, SaveStatusKey> = {
  saving: "saving",
  error: "saveFailed",
  unstored: "notStored",
};

/** The header's save status; it never claims a save that did not happen. */
export function SaveStatus({ saveState, hasVault, label }: SaveStatusProps) {
  const key = saveState === "saved" ? (hasVault ? "saved" : "savedLocal") : statusKeys[saveState];
  const Icon = saveState === "saving" ? LoaderCircle : saveState === "saved" ? CircleCheck : CircleAlert;
  return (
    <span className={`save-state ${saveState}`}>
      <Icon size={14} aria-hidden="true" />
      {label(key)}
    </span>
  );
}

/** The header's offer to reload after an outside change; hidden during a conflict, whose banner comes first. */
export function ExternalChangeNotice({
  state,
  session,
}: {
  state: Pick<SessionState, "externalChange" | "activeConflict">;
  session: Pick<VaultSession, "reloadVault">;
}) {
  if (!state.externalChange || state.activeConflict) return null;
  return (
    <button type="button" className="external-change" onClick={() => void session.reloadVault()}>
      <RefreshCw size={14} aria-hidden="true" />
      检测到外部变化
    </button>
  );
}
