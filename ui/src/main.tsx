import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./theme.css";
import "./base.css";
import { App } from "./app/App";
import { installWholeRenderProbe } from "./preview/wholeRenderProbe";

// The window benchmarks time one whole render of a body beside the preview's fill-in, in this page.
installWholeRenderProbe();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
