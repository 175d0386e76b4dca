// The settings dialog as the workspace hosts it: mounted only while the
// layout says it is open, so every opening starts a new working copy from
// the settings in use, at the section its opener asked for. A save puts the
// record in use at once (language, theme, shortcuts, autosave delay follow
// it without a restart) and closes the dialog.

import { memo, useCallback } from "react";
import type { AppSettings } from "../model/settings";
import { SettingsModal } from "../settings/SettingsModal";
import { shallowEqual } from "../store/store";
import { useStore } from "../store/useStore";
import type { SessionState } from "../vault-session";
import { useFeatures } from "./features";
import type { WorkspaceLayout } from "../workspace/layoutStore";
import { useLayout, useSession, useWorkspace } from "../workspace/workspace";

const selectOpening = ({ settingsOpen, settingsSection }: WorkspaceLayout) => ({ settingsOpen, settingsSection });
const selectVault = ({ vault }: SessionState) => vault;

function OpenSettingsDialog({ section }: { section: WorkspaceLayout["settingsSection"] }) {
  const { settings, layout, session } = useWorkspace();
  const { account, usageStale, refreshAccountUsage, signOut } = useFeatures().account;
  const value = useStore(settings);
  const vault = useSession(selectVault);

  // A storage that refuses the write throws here, which keeps the dialog open.
  const save = useCallback(
    (next: AppSettings) => {
      settings.save(next);
      layout.closeSettings();
    },
    [settings, layout],
  );

  if (!account) return null;
  return (
    <SettingsModal
      value={value}
      vault={vault}
      account={account}
      usageStale={usageStale}
      initialSection={section}
      onClose={layout.closeSettings}
      onSave={save}
      onChooseVault={() => void session.chooseVault()}
      onRefreshUsage={refreshAccountUsage}
      onLogout={() => void signOut()}
    />
  );
}

export const SettingsDialog = memo(function SettingsDialog() {
  const { settingsOpen, settingsSection } = useLayout(selectOpening, shallowEqual);
  return settingsOpen ? <OpenSettingsDialog section={settingsSection} /> : null;
});
