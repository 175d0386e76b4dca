// Each region of the workspace stands on its own: one whose render fails
// shows why in its place and the others go on, so a fault in one part never
// blanks the window. The region tries again when another note is opened.

import type { ReactNode } from "react";
import { FaultBoundary } from "../components/FaultBoundary";
import { useUiTexts } from "../settings/useSettings";
import type { SessionState } from "../vault-session";
import { useSession } from "../workspace/workspace";

const selectActivePath = (state: SessionState) => state.activePath;

function RegionFault({ error }: { error: Error }) {
  const { t } = useUiTexts();
  return (
    <div className="region-fault" role="alert">
      {t("regionFault")}
      {error.message}
    </div>
  );
}

export function RegionBoundary({ region, children }: { region: string; children: ReactNode }) {
  const activePath = useSession(selectActivePath);
  return (
    <FaultBoundary where={region} retry={activePath} fallback={(error) => <RegionFault error={error} />}>
      {children}
    </FaultBoundary>
  );
}
