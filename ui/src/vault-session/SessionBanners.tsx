import { useMemo, useState } from "react";
import { CircleAlert, CircleCheck, LoaderCircle, RefreshCw, TriangleAlert } from "lucide-react";
import { DiffPanel } from "../components/DiffPanel";
import { serializeNote } from "../model/note";
import type { ConflictState, SaveState, SessionState, VaultSession } from "./session";
import type { RecoveryOffer } from "./sessionState";

/** What the banners show of the session's state. */
export type BannerState = Pick<SessionState, "activeConflict" | "offeredRecoveries" | "failedSave" | "failedSaveCopied">;

type OfferActions = Pick<VaultSession, "discardRecovery" | "restoreRecovery" | "dismissRecovery">;

type BannerActions = OfferActions &
  Pick<VaultSession, "reloadFromDisk" | "keepLocalCopy" | "overwriteDisk" | "rereadConflictDisk" | "retryFailedSave">;
import {
  COMPARE_COPY,
  COPY_TOO_LARGE,
  DISK_UNREADABLE,
  DISMISS_TOO_LARGE,
  FAILED_SAVE_COPIED,
  FAILED_SAVE_ONLY_HERE,
  REREAD_DISK,
} from "./texts";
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
  backup: RecoveryOffer;
  comparing: boolean;
  onCompare: () => void;
  onDiscard: () => void;
  onRestore: () => void;
  onDismiss: () => void;
}

/** One offered copy: restored, compared with its note on disk, or discarded; one too large to restore is only named. */
export function RecoveryBanner({ backup, comparing, onCompare, onDiscard, onRestore, onDismiss }: RecoveryBannerProps) {
  return (
    <div className="recovery-banner" role="status">
      <TriangleAlert size={18} aria-hidden="true" />
      <span>
        <strong>发现未完成的编辑</strong>
        {backup.path}
        {backup.tooLarge ? <em className="recovery-too-large">{COPY_TOO_LARGE}</em> : null}
      </span>
      {backup.tooLarge ? (
        <button type="button" className="secondary" onClick={onDismiss}>
          {DISMISS_TOO_LARGE}
        </button>
      ) : (
        <>
          <button type="button" className="secondary" aria-pressed={comparing} onClick={onCompare}>
            {COMPARE_COPY}
          </button>
          <button type="button" className="secondary" onClick={onDiscard}>
            忽略
          </button>
          <button type="button" className="secondary" onClick={onRestore}>
            恢复内容
          </button>
        </>
      )}
    </div>
  );
}

/**
 * Every offered copy, newest first, each with its own buttons; the one being
 * compared shows the line diff of its note's disk text and its own below.
 */
export function RecoveryOffers({ offers, session }: { offers: readonly RecoveryOffer[]; session: OfferActions }) {
  const [compared, setCompared] = useState<string | null>(null);
  const shown = offers.find((offer) => offer.path === compared && !offer.tooLarge);
  return (
    <>
      <div className="recovery-offers">
        {offers.map((offer) => (
          <RecoveryBanner
            key={offer.path}
            backup={offer}
            comparing={offer === shown}
            onCompare={() => setCompared(offer === shown ? null : offer.path)}
            onDiscard={() => void session.discardRecovery(offer.path)}
            onRestore={() => void session.restoreRecovery(offer.path)}
            onDismiss={() => session.dismissRecovery(offer.path)}
          />
        ))}
      </div>
      {shown ? <DiffPanel disk={shown.diskContent ?? ""} local={shown.content} /> : null}
    </>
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

/** The one banner the workspace shows: a conflict first, else the recovery offers, else a failed save. */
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
  if (state.offeredRecoveries.length > 0) return <RecoveryOffers offers={state.offeredRecoveries} session={session} />;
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
