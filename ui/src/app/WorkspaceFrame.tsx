// The workspace as it shows while someone is signed in: the dialogs first,
// then the header, and below it the left rail, the workspace column and the
// right panel. The frame reads no state itself; each region reads its own,
// and a region whose render fails shows so in its place alone.

import { memo, type ReactNode } from "react";
import { shallowEqual } from "../store/store";
import { SessionBanners, useSaveStatus, type SessionState } from "../vault-session";
import { EditorPane } from "./EditorPane";
import { Header } from "./Header";
import { LeftRail } from "./LeftRail";
import { RegionBoundary } from "./RegionBoundary";
import { RightPanel } from "./RightPanel";
import { SettingsDialog } from "./SettingsDialog";
import { TopBar } from "./TopBar";
import { useSession, useWorkspace } from "../workspace/workspace";
import "./app.css";

const selectOffers = ({ activeConflict, offeredRecoveries }: SessionState) => ({ activeConflict, offeredRecoveries });

/** The session's one banner: a conflict with its diff, the recovery offers or a failed save. */
const Banners = memo(function Banners() {
  const { session } = useWorkspace();
  const offers = useSession(selectOffers, shallowEqual);
  const { failedSave, failedSaveCopied } = useSaveStatus(session);
  return <SessionBanners state={{ ...offers, failedSave, failedSaveCopied }} session={session} />;
});

export interface WorkspaceFrameProps {
  /** The confirmation that every region asks through, while one is open. */
  confirmDialog: ReactNode;
  /** The text prompt, likewise. */
  inputDialog: ReactNode;
}

export const WorkspaceFrame = memo(function WorkspaceFrame({ confirmDialog, inputDialog }: WorkspaceFrameProps) {
  return (
    <div className="app-shell">
      {confirmDialog}
      {inputDialog}
      <RegionBoundary region="settings">
        <SettingsDialog />
      </RegionBoundary>
      <RegionBoundary region="header">
        <Header />
      </RegionBoundary>
      <div className="editor-shell">
        <RegionBoundary region="left rail">
          <LeftRail />
        </RegionBoundary>
        <main className="workspace">
          <RegionBoundary region="toolbar">
            <TopBar />
          </RegionBoundary>
          <RegionBoundary region="banners">
            <Banners />
          </RegionBoundary>
          <div className="content-area">
            <RegionBoundary region="editor">
              <EditorPane />
            </RegionBoundary>
          </div>
        </main>
        <RegionBoundary region="right panel">
          <RightPanel />
        </RegionBoundary>
      </div>
    </div>
  );
});
