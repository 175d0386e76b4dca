// The header: the brand, the session's notices, the error field, the save
// status and the settings button.

import { memo } from "react";
import { Settings } from "lucide-react";
import { useUiTexts } from "../settings/useSettings";
import { shallowEqual } from "../store/store";
import { useStore } from "../store/useStore";
import { ExternalChangeNotice, SaveStatus, useSaveStatus, VaultLoadNotice, type SessionState } from "../vault-session";
import { useSession, useWorkspace } from "../workspace/workspace";

const selectNotice = ({ externalChange, activeConflict }: SessionState) => ({ externalChange, activeConflict });
const selectLoading = ({ loading }: SessionState) => loading;

/** The one error field: its text, also as its tooltip, while there is one. */
function ErrorText() {
  const text = useStore(useWorkspace().errors);
  return text ? (
    <span className="vault-error" title={text}>
      {text}
    </span>
  ) : null;
}

export const Header = memo(function Header() {
  const { session, layout } = useWorkspace();
  const { t } = useUiTexts();
  const notice = useSession(selectNotice, shallowEqual);
  const status = useSaveStatus(session);
  const loading = useSession(selectLoading);
  return (
    <header className="app-header">
      <div className="app-brand">
        <img className="brand-mark" src="/larkpen-icon.png" alt="" />
        <strong>Larkpen</strong>
      </div>
      <div className="app-header-actions">
        <VaultLoadNotice loading={loading} />
        <ExternalChangeNotice state={notice} session={session} />
        <ErrorText />
        <SaveStatus saveState={status.saveState} hasVault={status.hasVault} label={(key) => t(key)} />
        <button
          type="button"
          className="icon-button"
          title={t("settings")}
          aria-label={t("settings")}
          onClick={() => layout.openSettings("vault")}
        >
          <Settings aria-hidden="true" />
        </button>
      </div>
    </header>
  );
});
