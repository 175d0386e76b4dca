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
    offeredRecoveries: [],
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
    dismissRecovery: vi.fn(),
    retryFailedSave: vi.fn(),
    reloadVault: vi.fn(async () => {}),
    rereadConflictDisk: vi.fn(async () => {}),
  };
}

const copy = { vaultPath: "/v", path: "Notes/B.md", content: "b\n", updatedAt: 2, tooLarge: false, diskContent: "a\n" };
const older = { ...copy, path: "C.md", updatedAt: 1 };

describe("SessionBanners", () => {
  it("shows the conflict with its diff, before any other banner, and wires its three buttons", () => {
    const session = fakeSession();
    const { container } = render(
      <SessionBanners
        state={state({ activeConflict: { local: note, diskContent: "# A\n\ndisk\n" }, offeredRecoveries: [copy], failedSave: note })}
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

  it("offers every recovery copy before a failed save, each with its own buttons", () => {
    const session = fakeSession();
    const { container } = render(
      <SessionBanners state={state({ offeredRecoveries: [copy, older], failedSave: note })} session={session as unknown as VaultSession} />,
    );
    const banners = container.querySelectorAll(".recovery-banner");
    expect(banners).toHaveLength(2);
    expect(banners[0]).not.toHaveClass("error");
    expect(banners[0]).toHaveTextContent("发现未完成的编辑Notes/B.md");
    expect(banners[1]).toHaveTextContent("发现未完成的编辑C.md");
    fireEvent.click(screen.getAllByRole("button", { name: "恢复内容" })[1]!);
    fireEvent.click(screen.getAllByRole("button", { name: "忽略" })[0]!);
    expect(session.restoreRecovery).toHaveBeenCalledWith("C.md");
    expect(session.discardRecovery).toHaveBeenCalledWith("Notes/B.md");
  });

  it("compares an offered copy with its note's disk text, one at a time", () => {
    const session = fakeSession();
    const { container } = render(
      <SessionBanners state={state({ offeredRecoveries: [copy, older] })} session={session as unknown as VaultSession} />,
    );
    expect(container.querySelector(".diff-panel")).toBeNull();
    const [first, second] = screen.getAllByRole("button", { name: "比较" });
    fireEvent.click(first!);
    expect(first).toHaveAttribute("aria-pressed", "true");
    expect(container.querySelector(".diff-panel")).toHaveTextContent("2 行发生变化");
    fireEvent.click(second!);
    expect(first).toHaveAttribute("aria-pressed", "false");
    expect(container.querySelectorAll(".diff-panel")).toHaveLength(1);
    fireEvent.click(second!);
    expect(container.querySelector(".diff-panel")).toBeNull();
  });

  it("names a copy too large to restore, offering only to let the offer go", () => {
    const session = fakeSession();
    const huge = { ...copy, path: "Huge.md", content: "", tooLarge: true, diskContent: null };
    const { container } = render(
      <SessionBanners state={state({ offeredRecoveries: [huge] })} session={session as unknown as VaultSession} />,
    );
    expect(container.querySelector(".recovery-banner")).toHaveTextContent("发现未完成的编辑Huge.md超过 64 MB，无法恢复");
    expect(screen.queryByRole("button", { name: "恢复内容" })).toBeNull();
    expect(screen.queryByRole("button", { name: "比较" })).toBeNull();
    expect(screen.queryByRole("button", { name: "忽略" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "知道了" }));
    expect(session.dismissRecovery).toHaveBeenCalledWith("Huge.md");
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
