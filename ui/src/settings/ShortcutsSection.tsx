// The shortcuts section: one read-only field per formatting command that
// records the next key press as its binding, and a reset to the defaults.

import { defaultShortcuts, shortcutCommandIds, type ShortcutMap } from "../model/settings";
import type { SectionProps } from "./sectionProps";
import { SettingsPage } from "./SettingRow";
import { shortcutFromKeyEvent } from "./shortcutFromKeyEvent";

export function ShortcutsSection({ draft, change, errors, texts }: SectionProps) {
  const { table, toolbar } = texts;
  const message = texts.message(errors.shortcuts);
  return (
    <SettingsPage section="shortcuts" texts={texts}>
      <p className="settings-section-hint">
        {table.shortcutHint}
        <button type="button" className="secondary" onClick={() => change({ shortcuts: { ...defaultShortcuts } as ShortcutMap })}>
          {table.reset}
        </button>
      </p>
      <div className="shortcut-grid">
        {shortcutCommandIds.map((command) => (
          <label key={command}>
            <span>{toolbar[command]}</span>
            <input
              type="text"
              readOnly
              value={draft.shortcuts[command] ?? ""}
              onKeyDown={(event) => {
                const binding = shortcutFromKeyEvent(event);
                if (binding !== undefined) change({ shortcuts: { ...draft.shortcuts, [command]: binding } });
              }}
            />
          </label>
        ))}
      </div>
      {message && <p className="settings-inline-error">{message}</p>}
    </SettingsPage>
  );
}
