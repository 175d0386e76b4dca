import { act, renderHook } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { useStore } from "../store/useStore";
import { createErrorField } from "../workspace/errorField";
import { MemoryVault } from "../test/memoryVault";
import { useVaultSession } from "./useVaultSession";

const settings = { autosaveDelay: 500, dailyDirectory: "Daily", noteDirectory: "Notes" };

describe("useVaultSession", () => {
  it("keeps one session across renders, shows its state and subscribes to closing once in strict mode", async () => {
    const vault = new MemoryVault({ "A.md": "# A\n\nalpha\n" });
    const unlisten = vi.fn(async () => {});
    const subscribeClose = vi.fn(async () => unlisten);
    const errors = createErrorField();
    const wrapper = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;
    const { result, rerender } = renderHook(
      () => {
        const session = useVaultSession({
          api: vault.api,
          settings: () => settings,
          confirm: async () => true,
          prompt: async () => null,
          errors,
          subscribeClose,
        });
        return { session, state: useStore(session) };
      },
      { wrapper },
    );
    const first = result.current.session;
    expect(result.current.state.notes).toHaveLength(3);
    await act(async () => {
      await first.loadVault(vault.vault);
    });
    rerender();
    expect(result.current.session).toBe(first);
    expect(result.current.state.activePath).toBe("A.md");
    expect(result.current.state.notes[0]!.content).toBe("alpha");
    const live = subscribeClose.mock.calls.length - unlisten.mock.calls.length;
    expect(live).toBe(1);
  });

  it("hands the session the helpers of the last committed render", async () => {
    const vault = new MemoryVault({ "A.md": "# A\n\nalpha\n" });
    const errors = createErrorField();
    const prompts = [vi.fn(async () => null), vi.fn(async () => null)];
    const { result, rerender } = renderHook(
      ({ prompt }) =>
        useVaultSession({ api: vault.api, settings: () => settings, confirm: async () => true, prompt, errors }),
      { initialProps: { prompt: prompts[0]! } },
    );
    await act(async () => {
      await result.current.loadVault(vault.vault);
    });
    rerender({ prompt: prompts[1]! });
    await act(async () => {
      await result.current.addTag();
    });
    expect(prompts[0]).not.toHaveBeenCalled();
    expect(prompts[1]).toHaveBeenCalledTimes(1);
  });
});
