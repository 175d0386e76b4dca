import { render, screen } from "@testing-library/react";
import { App } from "./App";

test("start page names the product and applies the saved theme", () => {
  localStorage.setItem("larkpen-settings", JSON.stringify({ theme: "dark", editorFontSize: 18 }));
  render(<App />);
  expect(screen.getByText("Larkpen")).toBeInTheDocument();
  expect(document.documentElement.dataset.theme).toBe("dark");
  expect(document.documentElement.style.getPropertyValue("--editor-font-size")).toBe("18px");
});
