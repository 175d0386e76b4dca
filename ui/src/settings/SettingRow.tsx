// The dialog's building blocks: a section page with its heading and lead, and
// one labelled row whose control reads its id and message id from the row.

import { createContext, useContext, useId, type ReactNode } from "react";
import type { DialogTexts } from "./dialogTexts";
import type { SettingsSection } from "./schema";
import { sectionTexts } from "./sectionTexts";

interface RowIds {
  control: string;
  message?: string;
}

const RowContext = createContext<RowIds | null>(null);

/** The ids a field inside a `SettingRow` takes, so the row's label and message belong to it. */
export function useRowIds(): RowIds | null {
  return useContext(RowContext);
}

export interface SettingRowProps {
  label: string;
  hint?: ReactNode;
  /** The row's validation message, shown under the control. */
  message?: string;
  children: ReactNode;
}

export function SettingRow({ label, hint, message, children }: SettingRowProps) {
  const id = useId();
  const ids = { control: `${id}-control`, message: message ? `${id}-message` : undefined };
  return (
    <div className="setting-row">
      <div>
        <label htmlFor={ids.control}>
          <strong>{label}</strong>
        </label>
        {hint !== undefined && <small>{hint}</small>}
      </div>
      <div className="setting-control">
        <RowContext.Provider value={ids}>{children}</RowContext.Provider>
        {message && <em id={ids.message}>{message}</em>}
      </div>
    </div>
  );
}

export interface SettingsPageProps {
  section: SettingsSection;
  texts: DialogTexts;
  children: ReactNode;
}

/** One section of the dialog: its heading (id "settings-" and the section) and lead paragraph. */
export function SettingsPage({ section, texts, children }: SettingsPageProps) {
  const { heading, lead } = sectionTexts(section, texts);
  const headingId = `settings-${section}`;
  return (
    <section aria-labelledby={headingId}>
      <h2 id={headingId}>{heading}</h2>
      <p className="settings-lead">{lead}</p>
      {children}
    </section>
  );
}
