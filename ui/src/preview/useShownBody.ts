// The body the preview shows follows the editor's body once the editor has
// painted the keystroke, so a keystroke never waits for the preview. Typing
// faster than the preview renders makes it skip to the newest body. A short
// note's preview shows it at once when it mounts or when
// another note is opened; a long one shows the editor first and the
// preview follows.

import { useEffect, useRef, useState } from "react";
import { afterPaint } from "./afterPaint";

/** A note the preview shows: its path and its body. */
export interface ShownNote {
  path: string;
  content: string;
}

/** Bodies up to this long render with the pane that mounts them. */
const RENDER_AT_ONCE = 32 * 1024;

/** The note to render: `note` itself, or the one before it while the editor paints a change. */
export function useShownBody(note: ShownNote): ShownNote {
  const [shown, setShown] = useState<ShownNote>(() => (note.content.length <= RENDER_AT_ONCE ? note : { path: note.path, content: "" }));
  const latest = useRef(note);
  latest.current = note;
  const cancel = useRef<(() => void) | null>(null);

  useEffect(() => {
    if ((shown.path === note.path && shown.content === note.content) || cancel.current) return;
    cancel.current = afterPaint(() => {
      cancel.current = null;
      setShown(latest.current);
    });
  }, [note.path, note.content, shown]);
  useEffect(
    () => () => {
      cancel.current?.();
      cancel.current = null;
    },
    [],
  );
  return shown.path !== note.path && note.content.length <= RENDER_AT_ONCE ? note : shown;
}
