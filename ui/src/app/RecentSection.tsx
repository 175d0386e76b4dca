// The left rail's recently opened notes: those of the recent list that the
// vault still holds, at most five; without a vault the five notes changed
// last. A note that is not a daily note can be deleted from its row.

import { memo, useCallback } from "react";
import { FileText, Trash2 } from "lucide-react";
import { recentNotes } from "../explorer/recentNotes";
import type { NoteKind } from "../model/note";
import { useUiTexts } from "../settings/useSettings";
import { shallowEqualItems } from "../store/store";
import type { SessionState } from "../vault-session";
import { currentOf } from "../workspace/currentNote";
import { useFeatures } from "./features";
import { formatShortDate } from "../workspace/layout";
import { RailSection } from "./RailSection";
import { useLayout, useSession, useWorkspace } from "../workspace/workspace";

interface RecentRow {
  path: string;
  title: string;
  kind: NoteKind;
  /** The short date of its last change, in the interface's locale. */
  date: string;
  active: boolean;
}

export const RecentSection = memo(function RecentSection() {
  const { session, layout } = useWorkspace();
  const { actions } = useFeatures().explorer;
  const { t, locale } = useUiTexts();
  const open = useLayout((state) => state.recentOpen);
  // Rows as they show, so typing renders them again only when a title or a date changes.
  const rows = useSession(
    useCallback(
      (state: SessionState): RecentRow[] => {
        const current = currentOf(state).path;
        return recentNotes(state).map((note) => ({
          path: note.path,
          title: note.title,
          kind: note.kind,
          date: formatShortDate(note.updatedAt, locale),
          active: note.path === current,
        }));
      },
      [locale],
    ),
    shallowEqualItems,
  );
  if (rows.length === 0) return null;
  return (
    <RailSection label={t("recent")} open={open} onToggle={() => layout.set({ recentOpen: !open })}>
      <div className="recent-list">
        {rows.map((row) => (
          <div key={row.path} className="recent-note-row">
            <button
              type="button"
              className={row.active ? "recent-note-open active" : "recent-note-open"}
              onClick={() => void session.openNote(row.path)}
            >
              <FileText className="note-icon" aria-hidden="true" />
              <strong>{row.title}</strong>
              <small>
                {row.date} · {row.kind === "daily" ? t("daily") : t("note")}
              </small>
            </button>
            {row.kind !== "daily" && (
              <button
                type="button"
                className="icon-button danger recent-note-delete"
                title={`删除 ${row.title}`}
                aria-label={`删除 ${row.title}`}
                onClick={() => void actions.deleteVaultItem(row.path)}
              >
                <Trash2 aria-hidden="true" />
              </button>
            )}
          </div>
        ))}
      </div>
    </RailSection>
  );
});
