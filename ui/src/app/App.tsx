// The front end's root, mounted once for the window's life: it makes the
// workspace's services and features, and shows what the start-up has reached:
// the account session being restored, its failure, the sign-in screen, or
// the workspace.

import { useEffect } from "react";
import { AccountBootError, AccountBootWaiting } from "../account/BootScreens";
import { DesktopAuthPanel } from "../account/DesktopAuthPanel";
import { failureText } from "../account/failure";
import { vaultApi } from "../api/vault";
import { useConfirmDialog } from "../dialogs/useConfirmDialog";
import { useInputDialog } from "../dialogs/useInputDialog";
import type { SettingsStore } from "../settings/settingsStore";
import { SettingsContext, useAppearance, useSystemLanguage } from "../settings/useSettings";
import { FeaturesContext, useWorkspaceFeatures } from "./features";
import { useGlobalKeys } from "./useActions";
import { WorkspaceContext, useWorkspaceServices, type Workspace } from "../workspace/workspace";
import { WorkspaceFrame } from "./WorkspaceFrame";

/** Whenever a user signs in (or another one), the vault the back end remembers is loaded, or its loss told. */
function useVaultRestore(ws: Workspace, userId: string | undefined): void {
  useEffect(() => {
    if (!userId) return;
    let alive = true;
    ws.session.awaitVault(true);
    vaultApi
      .restore()
      .then((info) => {
        if (!alive) return;
        // A load marks the vault as loading at once, so the wait ends after it has begun.
        const load = info ? ws.session.loadVault(info) : ws.session.noVaultRestored();
        ws.session.awaitVault(false);
        return load;
      })
      .catch((reason) => {
        if (!alive) return;
        ws.session.awaitVault(false);
        ws.errors.show(failureText(reason));
      });
    return () => {
      alive = false;
      ws.session.awaitVault(false);
    };
  }, [ws, userId]);
}

export interface AppProps {
  /** The settings in use; by default the stored ones, loaded when the page starts. */
  settings?: SettingsStore;
}

export function App({ settings }: AppProps) {
  const confirmDialog = useConfirmDialog();
  const inputDialog = useInputDialog();
  const ws = useWorkspaceServices({ confirm: confirmDialog.confirm, prompt: inputDialog.prompt, settings });
  const features = useWorkspaceFeatures(ws);
  const { account } = features;

  useAppearance(ws.settings);
  useSystemLanguage(ws.settings);
  useEffect(() => ws.layout.persist(), [ws]);
  useGlobalKeys({ ws, features });
  useVaultRestore(ws, account.account?.user.id);

  let screen;
  if (account.restoringAccount) screen = <AccountBootWaiting />;
  else if (account.accountError) {
    screen = (
      <AccountBootError
        error={account.accountError}
        onRetry={account.restoreAccount}
        onClearLocal={() => void account.clearLocalSignIn()}
      />
    );
  } else if (!account.account) {
    screen = <DesktopAuthPanel language={ws.settings.uiLanguage()} onAuthenticated={account.authenticated} />;
  } else {
    screen = <WorkspaceFrame confirmDialog={confirmDialog.dialog} inputDialog={inputDialog.dialog} />;
  }
  return (
    <SettingsContext.Provider value={ws.settings}>
      <WorkspaceContext.Provider value={ws}>
        <FeaturesContext.Provider value={features}>{screen}</FeaturesContext.Provider>
      </WorkspaceContext.Provider>
    </SettingsContext.Provider>
  );
}
