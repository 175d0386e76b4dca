import { act, render, screen } from "@testing-library/react";
import { deferred, installBridge, type MockBridge } from "../test/mockBridge";
import { VaultImage } from "./VaultImage";

const PNG = "data:image/png;base64,iVBORw0KGgo=";
const GIF = "data:image/gif;base64,R0lGODlh";

let bridge: MockBridge;

function imageCalls() {
  return bridge.calls("read_vault_image");
}

describe("VaultImage", () => {
  test("a vault image shows its data URL, lazily, with the missing text until it arrives", async () => {
    const answer = deferred<string | null>();
    bridge = installBridge({ read_vault_image: () => answer.promise });
    const { container } = render(<VaultImage src="vault-image:diagram.png%7C300" alt="diagram.png|300" notePath="Notes/a.md" />);
    expect(container).toHaveTextContent("图片不可用：diagram.png|300");
    expect(imageCalls()).toEqual([{ notePath: "Notes/a.md", reference: "diagram.png|300" }]);
    await act(async () => answer.resolve(PNG));
    const img = screen.getByRole("img");
    expect(img).toHaveAttribute("src", PNG);
    expect(img).toHaveAttribute("alt", "diagram.png|300");
    expect(img).toHaveAttribute("loading", "lazy");
  });

  test.each([
    ["no image there", () => null, "vault-image:Meeting%20notes", "Meeting notes"],
    ["over the size limit", () => Promise.reject("图片超过 20 MB 预览限制"), "vault-image:big.png", "big.png"],
    ["not a data URL", () => "javascript:alert(1)", "vault-image:a.png", "a.png"],
  ])("%s: the missing-image text", async (_, answer, src, alt) => {
    bridge = installBridge({ read_vault_image: answer });
    const { container } = render(<VaultImage src={src} alt={alt} notePath="a.md" />);
    await act(async () => {});
    expect(container.querySelector(".missing-image")).toHaveTextContent(`图片不可用：${alt}`);
    expect(container.querySelector("img")).toBeNull();
  });

  test.each([
    ["a web image is shown as it is", "https://example.com/a.png", "https://example.com/a.png"],
    ["an emptied address is missing", "", null],
    ["a vault reference that does not decode is missing", "vault-image:%zz", null],
  ])("%s, without asking the back end", (_, src, shown) => {
    bridge = installBridge({ read_vault_image: () => PNG });
    const { container } = render(<VaultImage src={src} notePath="a.md" />);
    expect(container.querySelector("img")?.getAttribute("src") ?? null).toBe(shown);
    if (shown === null) expect(container).toHaveTextContent(/^图片不可用：$/);
    else expect(container.querySelector("img")).toHaveAttribute("alt", "");
    expect(imageCalls()).toHaveLength(0);
  });

  test("loads once per input change, and drops an answer for inputs that changed", async () => {
    const answers = new Map<string, ReturnType<typeof deferred<string | null>>>();
    bridge = installBridge({
      read_vault_image: ({ notePath, reference }) => {
        const answer = deferred<string | null>();
        answers.set(`${String(notePath)}:${String(reference)}`, answer);
        return answer.promise;
      },
    });
    const { container, rerender } = render(<VaultImage src="vault-image:a.png" notePath="n.md" />);
    rerender(<VaultImage src="vault-image:a.png" notePath="n.md" />);
    expect(imageCalls()).toHaveLength(1);

    rerender(<VaultImage src="vault-image:b.png" notePath="n.md" />);
    rerender(<VaultImage src="vault-image:b.png" notePath="m.md" />);
    expect(imageCalls().map((call) => `${String(call.notePath)}:${String(call.reference)}`)).toEqual(["n.md:a.png", "n.md:b.png", "m.md:b.png"]);

    await act(async () => {
      answers.get("n.md:a.png")!.resolve(PNG);
      answers.get("n.md:b.png")!.resolve(PNG);
    });
    expect(container.querySelector("img")).toBeNull();
    await act(async () => answers.get("m.md:b.png")!.resolve(GIF));
    expect(container.querySelector("img")).toHaveAttribute("src", GIF);

    rerender(<VaultImage src="vault-image:c.png" notePath="m.md" />);
    expect(container.querySelector("img")).toBeNull();
  });

  test("an answer after the image was removed changes nothing", async () => {
    const answer = deferred<string | null>();
    bridge = installBridge({ read_vault_image: () => answer.promise });
    const errors = vi.spyOn(console, "error");
    const { unmount } = render(<VaultImage src="vault-image:a.png" notePath="n.md" />);
    unmount();
    await act(async () => answer.resolve(PNG));
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});
