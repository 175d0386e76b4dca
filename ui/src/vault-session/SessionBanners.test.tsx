import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { NoteDocument } from "../model/note";
import { ExternalChangeNotice, SaveStatus, SessionBanners } from "./SessionBanners";
import type { SessionState, VaultSession } from "./session";

const note: NoteDocument = { path: "A.md", title: "A", kind: "note", tags: [], updatedAt: 0, content: "mine", titleHeading: true };

function state(patch: Partial<SessionState>): SessionState {
  return {
    vault: { name: "v", path: "/v" },
    notes: [note],
    activePath: "A.md",
    entries: [],
    loading: false,
    recentPaths: [],
    saveState: "saved",
    externalChange: false,
    activeConflict: null,
    failedSave: null,
    failedSaveCopied: false,
    offeredRecovery: null,
    readOnly: false,
    vaultLoading: false,
    ...patch,
  };
}

function fakeSession() {
  return {
    reloadFromDisk: vi.fn(async () => {}),
    keepLocalCopy: vi.fn(async () => {}),
    overwriteDisk: vi.fn(async () => {}),
    restoreRecovery: vi.fn(),
    discardRecovery: vi.fn(async () => {}),
    retryFailedSave: vi.fn(),
    reloadVault: vi.fn(async () => {}),
    rereadConflictDisk: vi.fn(async () => {}),
  };
}

const copy = { vaultPath: "/v", path: "Notes/B.md", content: "b", updatedAt: 1 };

describe("SessionBanners", () => {
  it("shows the conflict with its diff, before any other banner, and wires its three buttons", () => {
    const session = fakeSession();
    const { container } = render(
      <SessionBanners
        state={state({ activeConflict: { local: note, diskContent: "# A\n\ndisk\n" }, offeredRecovery: copy, failedSave: note })}
        session={session as unknown as VaultSession}
      />,
    );
    expect(container.querySelector(".conflict-banner")).toHaveTextContent("检测到外部修改");
    expect(container.querySelector(".recovery-banner")).toBeNull();
    expect(container.querySelector(".diff-panel")).toHaveTextContent("2 行发生变化");
    fireEvent.click(screen.getByRole("button", { name: "重新加载磁盘版本" }));
    fireEvent.click(screen.getByRole("button", { name: "另存为副本" }));
    fireEvent.click(screen.getByRole("button", { name: "保留并覆盖" }));
    expect(screen.getByRole("button", { name: "保留并覆盖" })).toHaveClass("danger");
    expect(session.reloadFromDisk).toHaveBeenCalledTimes(1);
    expect(session.keepLocalCopy).toHaveBeenCalledTimes(1);
    expect(session.overwriteDisk).toHaveBeenCalledTimes(1);
  });

  it("says when the disk text cannot be read, offers to read it again and holds back the overwrite", () => {
    const session = fakeSession();
    const { container } = render(
      <SessionBanners
        state={state({ activeConflict: { local: note, diskContent: null, diskError: "读取失败" } })}
        session={session as unknown as VaultSession}
      />,
    );
    expect(container.querySelector(".diff-unreadable")).toHaveTextContent("无法读取磁盘版本：读取失败");
    expect(container.querySelector(".diff-columns")).toBeNull();
    expect(screen.getByRole("button", { name: "保留并覆盖" })).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "重新读取磁盘版本" }));
    expect(session.rereadConflictDisk).toHaveBeenCalledTimes(1);
  });

  it("offers a recovery copy before a failed save", () => {
    const session = fakeSession();
    const { container } = render(
      <SessionBanners state={state({ offeredRecovery: copy, failedSave: note })} session={session as unknown as VaultSession} />,
    );
    const banner = container.querySelector(".recovery-banner")!;
    expect(banner).not.toHaveClass("error");
    expect(banner).toHaveTextContent("发现未完成的编辑Notes/B.md");
    fireEvent.click(screen.getByRole("button", { name: "恢复内容" }));
    fireEvent.click(screen.getByRole("button", { name: "忽略" }));
    expect(session.restoreRecovery).toHaveBeenCalledTimes(1);
    expect(session.discardRecovery).toHaveBeenCalledTimes(1);
  });

  it.each([
    [true, "紧急备份已保存，可以安全重试。"],
    [false, "紧急备份也未能保存，这些修改目前只存在于此窗口中。"],
  ])("offers the retry of a failed save, claiming a backup only when one holds the text (copied=%s)", (copied, line) => {
    const session = fakeSession();
    const { container } = render(
      <SessionBanners
        state={state({ failedSave: note, failedSaveCopied: copied })}
        session={session as unknown as VaultSession}
      />,
    );
    expect(container.querySelector(".recovery-banner.error")).toHaveTextContent(`内容尚未写入 Vault${line}`);
    fireEvent.click(screen.getByRole("button", { name: "重试保存" }));
    expect(session.retryFailedSave).toHaveBeenCalledTimes(1);
  });

  it("shows nothing while the session is calm", () => {
    const { container } = render(<SessionBanners state={state({})} session={fakeSession() as unknown as VaultSession} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe("header notices", () => {
  it.each([
    ["saving", true, "saving"],
    ["error", true, "saveFailed"],
    ["saved", true, "saved"],
    ["saved", false, "savedLocal"],
    ["unstored", false, "notStored"],
  ] as const)("save state %s with vault=%s reads %s", (saveState, hasVault, key) => {
    const { container } = render(<SaveStatus saveState={saveState} hasVault={hasVault} label={(k) => `[${k}]`} />);
    expect(container.firstElementChild).toHaveClass("save-state", saveState);
    expect(container).toHaveTextContent(`[${key}]`);
  });

  it("offers the reload after an outside change except during a conflict", () => {
    const session = fakeSession();
    const { rerender } = render(
      <ExternalChangeNotice state={state({ externalChange: true })} session={session as unknown as VaultSession} />,
    );
    fireEvent.click(screen.getByRole("button", { name: "检测到外部变化" }));
    expect(session.reloadVault).toHaveBeenCalledTimes(1);
    rerender(
      <ExternalChangeNotice
        state={state({ externalChange: true, activeConflict: { local: note, diskContent: "" } })}
        session={session as unknown as VaultSession}
      />,
    );
    expect(screen.queryByRole("button", { name: "检测到外部变化" })).toBeNull();
  });
});
