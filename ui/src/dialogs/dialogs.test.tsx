import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useConfirmDialog, type ConfirmRequest } from "./useConfirmDialog";
import { useInputDialog, type PromptRequest } from "./useInputDialog";

function setupConfirm() {
  const api: { confirm?: (request: ConfirmRequest) => Promise<boolean> } = {};
  const answers: Promise<boolean>[] = [];
  function Harness({ request }: { request: ConfirmRequest }) {
    const { confirm, dialog } = useConfirmDialog();
    api.confirm = confirm;
    return (
      <>
        <button type="button" onClick={() => answers.push(confirm(request))}>
          open
        </button>
        {dialog}
      </>
    );
  }
  return { api, answers, Harness };
}

function setupPrompt() {
  const answers: Promise<string | null>[] = [];
  const api: { prompt?: (request: PromptRequest) => Promise<string | null> } = {};
  function Harness({ request }: { request: PromptRequest }) {
    const { prompt, dialog } = useInputDialog();
    api.prompt = prompt;
    return (
      <>
        <button type="button" onClick={() => answers.push(prompt(request))}>
          open
        </button>
        {dialog}
      </>
    );
  }
  return { api, answers, Harness };
}

describe("useConfirmDialog", () => {
  test("structure, defaults and focus on the confirm button", async () => {
    const user = userEvent.setup();
    const { Harness } = setupConfirm();
    const { container } = render(<Harness request={{ title: "删除？", message: "<b>m</b>", detail: "line 1\nline 2" }} />);
    expect(container.querySelector(".confirm-backdrop")).toBeNull();
    await user.click(screen.getByText("open"));

    const dialog = screen.getByRole("alertdialog");
    expect(dialog).toHaveClass("confirm-dialog");
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(dialog).toHaveAccessibleName("删除？");
    expect(dialog).toHaveAccessibleDescription("<b>m</b>");
    expect(dialog.querySelector("b")).toBeNull();
    expect(dialog.querySelector(".confirm-icon")).toHaveAttribute("aria-hidden", "true");
    expect(dialog.querySelector(".confirm-icon")).not.toHaveClass("danger");
    expect(dialog.querySelector("pre")?.textContent).toBe("line 1\nline 2");
    const buttons = [...dialog.querySelectorAll("footer button")];
    expect(buttons.map((b) => [b.className, b.textContent])).toEqual([
      ["confirm-cancel secondary", "取消"],
      ["confirm-primary primary-button", "确认"],
    ]);
    await waitFor(() => expect(buttons[1]).toHaveFocus());
  });

  test("danger request", async () => {
    const user = userEvent.setup();
    const { Harness } = setupConfirm();
    render(<Harness request={{ title: "t", message: "m", danger: true, confirmLabel: "删", cancelLabel: "不" }} />);
    await user.click(screen.getByText("open"));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.querySelector(".confirm-icon")).toHaveClass("danger");
    expect(screen.getByRole("button", { name: "删" })).toHaveClass("confirm-danger");
    expect(screen.getByRole("button", { name: "不" })).toHaveClass("confirm-cancel");
    expect(dialog.querySelector("pre")).toBeNull();
  });

  test("a request may open with the cancel button focused, so a stray Enter keeps what it guards", async () => {
    const user = userEvent.setup();
    const { Harness, answers } = setupConfirm();
    render(<Harness request={{ title: "t", message: "m", danger: true, cancelLabel: "继续编辑", initialFocus: "cancel" }} />);
    await user.click(screen.getByText("open"));
    await waitFor(() => expect(screen.getByRole("button", { name: "继续编辑" })).toHaveFocus());
    await user.keyboard("{Enter}");
    await expect(answers[0]).resolves.toBe(false);
  });

  test.each([
    ["the confirm button", true],
    ["the cancel button", false],
  ])("%s answers %s and closes", async (_name, answer) => {
    const user = userEvent.setup();
    const { Harness, answers } = setupConfirm();
    render(<Harness request={{ title: "t", message: "m" }} />);
    await user.click(screen.getByText("open"));
    await user.click(screen.getByRole("button", { name: answer ? "确认" : "取消" }));
    await expect(answers[0]).resolves.toBe(answer);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  test("Escape answers false and gives the focus back to the opener", async () => {
    const user = userEvent.setup();
    const { Harness, answers } = setupConfirm();
    render(<Harness request={{ title: "t", message: "m" }} />);
    const opener = screen.getByText("open");
    await user.click(opener);
    await waitFor(() => expect(screen.getByRole("button", { name: "确认" })).toHaveFocus());
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    act(() => {
      window.dispatchEvent(escape);
    });
    expect(escape.defaultPrevented).toBe(true);
    await expect(answers[0]).resolves.toBe(false);
    await waitFor(() => expect(opener).toHaveFocus());
  });

  test("a press on the backdrop answers false; inside the dialog it does not", async () => {
    const user = userEvent.setup();
    const { Harness, answers } = setupConfirm();
    const { container } = render(<Harness request={{ title: "t", message: "m" }} />);
    await user.click(screen.getByText("open"));
    fireEvent.mouseDown(screen.getByText("m"));
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();
    fireEvent.mouseDown(container.querySelector(".confirm-backdrop") as Element);
    await expect(answers[0]).resolves.toBe(false);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  test("a new request answers the open one with false and shows itself", async () => {
    const user = userEvent.setup();
    const { Harness, api, answers } = setupConfirm();
    render(<Harness request={{ title: "first", message: "m" }} />);
    await user.click(screen.getByText("open"));
    let second!: Promise<boolean>;
    act(() => {
      second = api.confirm!({ title: "second", message: "m2" });
    });
    await expect(answers[0]).resolves.toBe(false);
    expect(screen.getByRole("alertdialog")).toHaveAccessibleName("second");
    await user.click(screen.getByRole("button", { name: "确认" }));
    await expect(second).resolves.toBe(true);
  });

  test("Escape with no request open does nothing", async () => {
    const { Harness } = setupConfirm();
    render(<Harness request={{ title: "t", message: "m" }} />);
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    window.dispatchEvent(escape);
    expect(escape.defaultPrevented).toBe(false);
  });
});

describe("useInputDialog", () => {
  const open = async (request: PromptRequest) => {
    const user = userEvent.setup();
    const setup = setupPrompt();
    const view = render(<setup.Harness request={request} />);
    await user.click(screen.getByText("open"));
    // The field takes the focus and selects its text on the next frame; typing
    // before that would have the selection replace what was typed.
    await waitFor(() => expect(field()).toHaveFocus());
    return { user, ...setup, ...view };
  };
  const field = () => document.getElementById("input-dialog-value") as HTMLInputElement;
  const submit = () => screen.getByRole("button", { name: "确认" });

  test("structure, initial value selected and focused", async () => {
    const { container } = await open({ title: "重命名", message: "说明", label: "名称", initialValue: "old", placeholder: "ph" });
    const form = screen.getByRole("dialog");
    expect(form.tagName).toBe("FORM");
    expect(form).toHaveClass("input-dialog");
    expect(form).toHaveAttribute("aria-modal", "true");
    expect(form).toHaveAccessibleName("重命名");
    expect(container.querySelector(".confirm-backdrop.input-dialog-backdrop")).toBeInTheDocument();
    expect(form.querySelector(".input-dialog-icon")).toHaveAttribute("aria-hidden", "true");
    expect(screen.getByLabelText("名称")).toBe(field());
    expect(field().tagName).toBe("INPUT");
    expect(field()).toHaveAttribute("placeholder", "ph");
    expect(field()).not.toHaveAttribute("aria-invalid");
    expect(screen.getByText("说明")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "取消" })).toHaveAttribute("type", "button");
    await waitFor(() => expect(field()).toHaveFocus());
    expect([field().selectionStart, field().selectionEnd]).toEqual([0, 3]);
  });

  // Frames come late on a busy page: typing that began before them stays.
  test.each([
    ["its own focus frame", false],
    ["the closed dialog's focus return", true],
  ])("a field the user went into before %s keeps what was typed", async (_frame, afterAnother) => {
    const frames: FrameRequestCallback[] = [];
    const frame = vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    try {
      const user = userEvent.setup();
      const setup = setupPrompt();
      render(<setup.Harness request={{ title: "t", label: "l" }} />);
      await user.click(screen.getByText("open"));
      if (afterAnother) {
        for (const callback of frames.splice(0)) callback(0);
        await user.type(field(), "x{Enter}");
        await expect(setup.answers[0]).resolves.toBe("x");
        act(() => void setup.api.prompt!({ title: "second", label: "l" }));
      }
      await user.type(field(), "ab");
      for (const callback of frames.splice(0)) callback(0);
      await user.keyboard("c");
      expect(field()).toHaveFocus();
      expect(field().value).toBe("abc");
    } finally {
      frame.mockRestore();
    }
  });

  test.each([
    [false, "name", "name"],
    [true, "name ", "name "],
  ])("preserveWhitespace %s answers %j", async (preserveWhitespace, _typed, answer) => {
    const { user, answers } = await open({ title: "t", label: "l", preserveWhitespace });
    await user.type(field(), "name ");
    await user.click(submit());
    await expect(answers[0]).resolves.toBe(answer);
  });

  test("blanks only keep the submit button disabled without allowEmpty", async () => {
    const { user } = await open({ title: "t", label: "l", initialValue: "   " });
    expect(submit()).toBeDisabled();
    await user.type(field(), "{Enter}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  test("with allowEmpty blanks answer the empty text", async () => {
    const { user, answers } = await open({ title: "t", label: "l", initialValue: "   ", allowEmpty: true });
    expect(submit()).toBeEnabled();
    await user.click(submit());
    await expect(answers[0]).resolves.toBe("");
  });

  test("a failing initial value shows its error at once", async () => {
    const { user } = await open({
      title: "t",
      label: "l",
      initialValue: "a/b",
      validate: (value) => (value.includes("/") ? "不能包含 /" : undefined),
    });
    expect(screen.getByRole("alert")).toHaveTextContent("不能包含 /");
    expect(screen.getByRole("alert").id).toBe("input-dialog-error");
    expect(field()).toHaveAttribute("aria-invalid", "true");
    expect(field()).toHaveAttribute("aria-describedby", "input-dialog-error");
    expect(submit()).toBeDisabled();
    await user.clear(field());
    await user.type(field(), "ab");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(submit()).toBeEnabled();
  });

  test("Enter in a one-line field submits", async () => {
    const { user, answers } = await open({ title: "t", label: "l" });
    await user.type(field(), "x{Enter}");
    await expect(answers[0]).resolves.toBe("x");
  });

  test("Enter in a multi-line field adds a line break", async () => {
    const { user, answers } = await open({ title: "t", label: "l", multiline: true, rows: 3 });
    expect(field().tagName).toBe("TEXTAREA");
    expect(field()).toHaveAttribute("rows", "3");
    await user.type(field(), "a{Enter}b");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await user.click(submit());
    await expect(answers[0]).resolves.toBe("a\nb");
  });

  test("multi-line rows default to 8", async () => {
    await open({ title: "t", label: "l", multiline: true });
    expect(field()).toHaveAttribute("rows", "8");
  });

  test.each(["cancel", "escape", "backdrop"])("%s answers null and returns the focus", async (how) => {
    const { user, answers, container } = await open({ title: "t", label: "l", initialValue: "v" });
    await waitFor(() => expect(field()).toHaveFocus());
    if (how === "cancel") await user.click(screen.getByRole("button", { name: "取消" }));
    if (how === "escape") await user.keyboard("{Escape}");
    if (how === "backdrop") fireEvent.mouseDown(container.querySelector(".input-dialog-backdrop") as Element);
    await expect(answers[0]).resolves.toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(screen.getByText("open")).toHaveFocus());
  });

  test("a new request answers the open one with null and starts from its own value", async () => {
    const { user, api, answers } = await open({ title: "first", label: "l", initialValue: "one" });
    await user.type(field(), "changed");
    let second!: Promise<string | null>;
    act(() => {
      second = api.prompt!({ title: "second", label: "l" });
    });
    await expect(answers[0]).resolves.toBeNull();
    expect(screen.getByRole("dialog")).toHaveAccessibleName("second");
    expect(field()).toHaveValue("");
    await new Promise((resolve) => requestAnimationFrame(resolve));
    await user.type(field(), "z{Enter}");
    await expect(second).resolves.toBe("z");
  });
});
