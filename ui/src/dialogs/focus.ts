// Focus handling shared by the modal dialogs: remember what had the focus when
// a request opened and give it back when the dialog closes.

import { useEffect, useRef, type RefObject } from "react";

export function useDialogFocus(
  open: boolean,
  requestKey: unknown,
  focusTarget: () => void,
  onEscape: () => void,
): RefObject<Element | null> {
  const returnFocus = useRef<Element | null>(null);
  const escape = useRef(onEscape);
  escape.current = onEscape;
  const target = useRef(focusTarget);
  target.current = focusTarget;

  // Each new request takes the focus on the next frame, after it has rendered.
  useEffect(() => {
    if (requestKey === null) return undefined;
    const frame = requestAnimationFrame(() => target.current());
    return () => cancelAnimationFrame(frame);
  }, [requestKey]);

  useEffect(() => {
    if (!open) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      escape.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      const element = returnFocus.current;
      requestAnimationFrame(() => {
        // Only a focus the closed dialog took with it comes back: a field
        // that took it meanwhile (the next dialog's) keeps it.
        const lost = document.activeElement === null || document.activeElement === document.body;
        if (lost && element instanceof HTMLElement && element.isConnected) element.focus();
      });
    };
  }, [open]);

  return returnFocus;
}
