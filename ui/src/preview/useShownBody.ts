// The body the preview shows follows the editor's body once the editor has
// painted the keystroke, so a keystroke never waits for the preview. Typing
// faster than the preview renders makes it skip to the newest body. A short
// note's preview shows it at once when it mounts or when another note is
// opened; a long one shows the editor first and the preview follows once the
// user pauses.

import { useEffect, useRef, useState } from "react";
import { afterPaint, whenUserPauses } from "./afterPaint";
import { RENDER_AT_ONCE } from "./renderPace";

/** A note the preview shows: its path and its body. */
export interface ShownNote {
  path: string;
  content: string;
}

/**
 * The note to render: `note` itself; its body before a change while the
 * editor paints the change; a long note just opened with an empty body until
 * the user pauses.
 */
export function useShownBody(note: ShownNote): ShownNote {
  const [shown, setShown] = useState<ShownNote>(() => (note.content.length <= RENDER_AT_ONCE ? note : { path: note.path, content: "" }));
  const latest = useRef(note);
  latest.current = note;
  const pending = useRef<{ later: typeof afterPaint; cancel: () => void } | null>(null);

  useEffect(() => {
    if (shown.path === note.path && shown.content === note.content) return;
    // A long note just opened may wait while the user goes on clicking or typing; anything else follows the editor's paint.
    const later = shown.path !== note.path && note.content.length > RENDER_AT_ONCE ? whenUserPauses : afterPaint;
    if (pending.current?.later === later) return;
    pending.current?.cancel();
    const cancel = later(() => {
      pending.current = null;
      setShown(latest.current);
    });
    pending.current = { later, cancel };
  }, [note.path, note.content, shown]);
  useEffect(
    () => () => {
      pending.current?.cancel();
      pending.current = null;
    },
    [],
  );
  if (shown.path === note.path) return shown;
  // Never another note's body beside this one's editor: a long note shows nothing until its body follows.
  return note.content.length <= RENDER_AT_ONCE ? note : { path: note.path, content: "" };
}
