import { render, screen } from "@testing-library/react";
import { App } from "./App";

test("start page names the product", () => {
  render(<App />);
  expect(screen.getByText("Larkpen")).toBeInTheDocument();
});
