import { TriangleAlert } from "lucide-react";
import { useCallback, useRef, useState, type ReactElement } from "react";
import { useDialogFocus } from "./focus";
import "./dialogs.css";

export interface ConfirmRequest {
  title: string;
  message: string;
  detail?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
  /** The button that has the focus when the dialog opens: the confirm button unless the cancel one is named. */
  initialFocus?: "confirm" | "cancel";
}

export interface ConfirmDialog {
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  dialog: ReactElement | null;
}

/** A promise-based confirmation; a new request answers the open one with false. */
export function useConfirmDialog(): ConfirmDialog {
  const [request, setRequest] = useState<ConfirmRequest | null>(null);
  const resolver = useRef<((answer: boolean) => void) | null>(null);
  const confirmButton = useRef<HTMLButtonElement | null>(null);
  const cancelButton = useRef<HTMLButtonElement | null>(null);

  const settle = useCallback((answer: boolean) => {
    const resolve = resolver.current;
    resolver.current = null;
    setRequest(null);
    resolve?.(answer);
  }, []);

  const returnFocus = useDialogFocus(
    request !== null,
    request,
    () => (request?.initialFocus === "cancel" ? cancelButton : confirmButton).current?.focus(),
    () => settle(false),
  );

  const confirm = useCallback(
    (next: ConfirmRequest) =>
      new Promise<boolean>((resolve) => {
        const previous = resolver.current;
        if (!previous) returnFocus.current = document.activeElement;
        resolver.current = resolve;
        previous?.(false);
        setRequest(next);
      }),
    [returnFocus],
  );

  const dialog = request ? (
    <div
      className="confirm-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) settle(false);
      }}
    >
      <section
        className="confirm-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="confirm-title"
        aria-describedby="confirm-message"
      >
        <div className={request.danger ? "confirm-icon danger" : "confirm-icon"} aria-hidden="true">
          <TriangleAlert />
        </div>
        <div className="confirm-copy">
          <h2 id="confirm-title">{request.title}</h2>
          <p id="confirm-message">{request.message}</p>
          {request.detail !== undefined && <pre>{request.detail}</pre>}
        </div>
        <footer>
          <button type="button" ref={cancelButton} className="confirm-cancel secondary" onClick={() => settle(false)}>
            {request.cancelLabel ?? "取消"}
          </button>
          <button
            type="button"
            ref={confirmButton}
            className={request.danger ? "confirm-danger danger-button" : "confirm-primary primary-button"}
            onClick={() => settle(true)}
          >
            {request.confirmLabel ?? "确认"}
          </button>
        </footer>
      </section>
    </div>
  ) : null;

  return { confirm, dialog };
}
