// The left rail's outline of the current note. Only while it is expanded does
// it follow the note's text; a chosen heading is revealed in the editor.

import { memo } from "react";
import { useUiTexts } from "../settings/useSettings";
import { shallowEqual } from "../store/store";
import type { SessionState } from "../vault-session";
import { currentOf, documentKeyOf } from "../workspace/currentNote";
import { useFeatures } from "./features";
import { OutlineList } from "./OutlineList";
import { RailSection } from "./RailSection";
import { useLayout, useSession, useWorkspace } from "../workspace/workspace";

const selectNote = (state: SessionState) => ({ key: documentKeyOf(state), content: currentOf(state).content });

function OutlineBody() {
  const { jumpToHeading } = useFeatures().preview;
  const { key, content } = useSession(selectNote, shallowEqual);
  return (
    <div className="sidebar-outline">
      <OutlineList key={key} content={content} onJump={(offset) => jumpToHeading({ offset })} />
    </div>
  );
}

export const OutlineSection = memo(function OutlineSection() {
  const { layout } = useWorkspace();
  const { t } = useUiTexts();
  const open = useLayout((state) => state.outlineOpen);
  return (
    <RailSection label={t("outline")} open={open} onToggle={() => layout.set({ outlineOpen: !open })}>
      <OutlineBody />
    </RailSection>
  );
});
