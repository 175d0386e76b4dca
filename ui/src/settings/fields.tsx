// The controls of the dialog's rows. Each edits one value of the working copy
// and takes its id from the row it sits in.

import { useState, type InputHTMLAttributes } from "react";
import { numberFromField } from "./workingCopy";
import { useRowIds } from "./SettingRow";

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "type">;

function useFieldProps() {
  const ids = useRowIds();
  return {
    id: ids?.control,
    "aria-invalid": ids?.message ? true : undefined,
    "aria-describedby": ids?.message,
  };
}

/** Stored values are used unchecked, so a field shows a value that is not a string as empty. */
function asText(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function TextField({ value, onChange, ...rest }: InputProps & { value: unknown; onChange: (text: string) => void }) {
  return (
    <input {...rest} {...useFieldProps()} type="text" value={asText(value)} onChange={(event) => onChange(event.target.value)} />
  );
}

/**
 * A number field keeps its own text, so it can be emptied while the working
 * copy holds the text's numeric conversion (0 for an empty field).
 */
export function NumberField({ value, onChange, ...rest }: InputProps & { value: unknown; onChange: (value: number) => void }) {
  const shown = typeof value === "number" ? String(value) : String(value ?? "");
  const [text, setText] = useState(shown);
  const display = Object.is(numberFromField(text), value) ? text : shown;
  return (
    <input
      {...rest}
      {...useFieldProps()}
      type="number"
      value={display}
      onChange={(event) => {
        setText(event.target.value);
        onChange(numberFromField(event.target.value));
      }}
    />
  );
}

export interface Choice {
  value: string;
  label: string;
}

/**
 * A list of choices. A stored value outside the list shows as a disabled
 * entry of its own, so picking any listed value (the first included) is a
 * change that replaces it.
 */
export interface ChoiceFieldProps {
  value: unknown;
  choices: readonly Choice[];
  onChange: (value: string) => void;
}

export function ChoiceField({ value, choices, onChange }: ChoiceFieldProps) {
  const current = String(value);
  const listed = choices.some((choice) => choice.value === current);
  return (
    <select {...useFieldProps()} value={current} onChange={(event) => onChange(event.target.value)}>
      {!listed && (
        <option value={current} disabled>
          {current}
        </option>
      )}
      {choices.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}

export function SwitchField({ checked, onChange }: { checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="settings-switch">
      <input {...useFieldProps()} type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span aria-hidden="true" />
    </label>
  );
}
