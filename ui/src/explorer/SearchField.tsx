// The search field of the top bar with its key hint; the result list goes below it.

import type { ReactNode, Ref } from "react";
import { Search } from "lucide-react";
import { searchKeyHint } from "./keyHint";
import "./explorer.css";

export interface SearchFieldProps {
  /** The search text as typed. */
  value: string;
  onChange: (text: string) => void;
  /** The field's placeholder and accessible name (the `search` text). */
  placeholder: string;
  inputRef?: Ref<HTMLInputElement>;
  /** The key hint; by default the one for this platform. */
  keyHint?: string;
  /** The result list. */
  children?: ReactNode;
}

export function SearchField({ value, onChange, placeholder, inputRef, keyHint = searchKeyHint(), children }: SearchFieldProps) {
  return (
    <div className="search-wrap">
      <Search aria-hidden="true" />
      <input
        ref={inputRef}
        className="search"
        type="search"
        placeholder={placeholder}
        aria-label={placeholder}
        aria-keyshortcuts="Control+Shift+F Meta+Shift+F"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== "Escape") return;
          event.preventDefault();
          onChange("");
          event.currentTarget.blur();
        }}
      />
      <kbd aria-hidden="true">{keyHint}</kbd>
      {children}
    </div>
  );
}
