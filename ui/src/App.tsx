import { useEffect } from "react";
import { applyAppearance } from "./appearance";
import { loadSettings } from "./model/settings";

// Start page shown until the workspace screens exist; it already follows the
// saved theme and editor settings.
export function App() {
  useEffect(() => {
    applyAppearance(loadSettings());
  }, []);

  return (
    <main className="account-boot">
      <div>
        <img className="brand-mark" src="/larkpen-icon.png" alt="" />
        <strong>Larkpen</strong>
      </div>
    </main>
  );
}
