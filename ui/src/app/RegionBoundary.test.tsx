// A region whose render fails says so in its place; the rest of the window
// goes on, and the region tries again once another note is opened.
import { act, render, screen } from "@testing-library/react";
import { installBridge } from "../test/mockBridge";
import { App } from "./App";

const failing = vi.hoisted(() => ({ rightPanel: true }));

vi.mock("./RightPanel", async (importOriginal) => {
  const real = await importOriginal<typeof import("./RightPanel")>();
  function RightPanel() {
    if (failing.rightPanel) throw new TypeError("the panel broke");
    return <real.RightPanel />;
  }
  return { RightPanel };
});

beforeEach(() => {
  localStorage.setItem("larkpen-settings", JSON.stringify({ language: "zh-CN" }));
  installBridge({
    restore_skyfolio_session: () => ({
      user: { id: "u1", email: "ann@example.com", displayName: "Ann", createdAt: "" },
      usage: { quota: 100, usedToday: 3, remaining: 97, reset: "" },
    }),
    restore_vault: () => null,
    read_note_snapshot: () => Promise.reject("尚未选择 Vault"),
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

test("a region that fails shows why in its place, the others work on, and it tries again on another note", async () => {
  render(<App />);
  await act(async () => {});
  expect(screen.getByRole("alert")).toHaveTextContent("此部分无法显示：the panel broke");
  expect(document.querySelector(".context-panel")).toBeNull();
  expect(screen.getByLabelText("笔记标题")).toHaveValue("2026-08-27");
  expect(document.querySelector(".cm-content")).not.toBeNull();
  expect(console.error).toHaveBeenCalledWith("right panel: TypeError: the panel broke");

  failing.rightPanel = false;
  await act(async () => screen.getByRole("button", { name: /新建笔记/ }).click());
  expect(document.querySelector(".region-fault")).toBeNull();
  expect(document.querySelector(".context-panel")).not.toBeNull();
});
