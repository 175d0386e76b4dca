import { PencilLine } from "lucide-react";
import { useCallback, useRef, useState, type ReactElement } from "react";
import { useDialogFocus } from "./focus";
import "./dialogs.css";

export interface PromptRequest {
  title: string;
  message?: string;
  label: string;
  initialValue?: string;
  placeholder?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  /** An error text for a value that is not acceptable, nothing otherwise. */
  validate?: (value: string) => string | null | undefined | void;
  multiline?: boolean;
  rows?: number;
  allowEmpty?: boolean;
  preserveWhitespace?: boolean;
}

export interface InputDialog {
  prompt: (request: PromptRequest) => Promise<string | null>;
  dialog: ReactElement | null;
}

/** A promise-based text prompt; a new request answers the open one with null. */
export function useInputDialog(): InputDialog {
  const [request, setRequest] = useState<PromptRequest | null>(null);
  const [value, setValue] = useState("");
  const resolver = useRef<((answer: string | null) => void) | null>(null);
  const field = useRef<HTMLInputElement | HTMLTextAreaElement | null>(null);

  const settle = useCallback((answer: string | null) => {
    const resolve = resolver.current;
    resolver.current = null;
    setRequest(null);
    resolve?.(answer);
  }, []);

  const returnFocus = useDialogFocus(
    request !== null,
    request,
    () => {
      // A field the user already went into keeps what was typed there: a
      // frame can come late, and selecting then would let the next key
      // replace the first ones.
      const element = field.current;
      if (!element || document.activeElement === element) return;
      element.focus();
      element.select();
    },
    () => settle(null),
  );

  const prompt = useCallback(
    (next: PromptRequest) =>
      new Promise<string | null>((resolve) => {
        const previous = resolver.current;
        if (!previous) returnFocus.current = document.activeElement;
        resolver.current = resolve;
        previous?.(null);
        setValue(next.initialValue ?? "");
        setRequest(next);
      }),
    [returnFocus],
  );

  let dialog: ReactElement | null = null;
  if (request) {
    const candidate = request.preserveWhitespace ? value : value.trim();
    const error = request.validate?.(candidate) || undefined;
    const canSubmit = !error && (candidate !== "" || request.allowEmpty === true);
    const fieldProps = {
      id: "input-dialog-value",
      value,
      placeholder: request.placeholder,
      "aria-invalid": error ? true : undefined,
      "aria-describedby": error ? "input-dialog-error" : undefined,
      ref: (element: HTMLInputElement | HTMLTextAreaElement | null) => {
        field.current = element;
      },
      onChange: (event: { target: { value: string } }) => setValue(event.target.value),
    };

    dialog = (
      <div
        className="confirm-backdrop input-dialog-backdrop"
        onMouseDown={(event) => {
          if (event.target === event.currentTarget) settle(null);
        }}
      >
        <form
          className="input-dialog"
          role="dialog"
          aria-modal="true"
          aria-labelledby="input-dialog-title"
          onSubmit={(event) => {
            event.preventDefault();
            if (canSubmit) settle(candidate);
          }}
        >
          <div className="input-dialog-icon" aria-hidden="true">
            <PencilLine />
          </div>
          <div className="input-dialog-copy">
            <h2 id="input-dialog-title">{request.title}</h2>
            {request.message !== undefined && <p>{request.message}</p>}
            <label htmlFor="input-dialog-value">{request.label}</label>
            {request.multiline ? <textarea rows={request.rows ?? 8} {...fieldProps} /> : <input type="text" {...fieldProps} />}
            {error && (
              <em id="input-dialog-error" role="alert">
                {error}
              </em>
            )}
          </div>
          <footer>
            <button type="button" className="confirm-cancel secondary" onClick={() => settle(null)}>
              {request.cancelLabel ?? "取消"}
            </button>
            <button type="submit" className="confirm-primary primary-button" disabled={!canSubmit}>
              {request.confirmLabel ?? "确认"}
            </button>
          </footer>
        </form>
      </div>
    );
  }

  return { prompt, dialog };
}
