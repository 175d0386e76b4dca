import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { AccountBootError, AccountBootWaiting } from "./BootScreens";
import { allStylesheets } from "../test/stylesheets";

const sheet = allStylesheets();

// The page's own stylesheets on the screens' own markup: only the waiting screen's spinner turns.
test.each<[string, ReactElement, string]>([
  ["the waiting screen's spinner", <AccountBootWaiting />, "auth-rotate 1s linear infinite"],
  ["the error screen's alert icon", <AccountBootError error="offline" onRetry={() => {}} onClearLocal={() => {}} />, ""],
])("the animation of %s", (_what, screen, animation) => {
  const style = document.createElement("style");
  style.textContent = sheet;
  document.head.append(style);
  try {
    const { container } = render(screen);
    const icon = container.querySelector("svg")!;
    expect(getComputedStyle(icon).animation).toBe(animation);
    expect(getComputedStyle(icon).width).toBe("24px");
  } finally {
    style.remove();
  }
});
