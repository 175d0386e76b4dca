// What every section of the settings dialog that edits the working copy is handed.

import type { AppSettings } from "../model/settings";
import type { DialogTexts } from "./dialogTexts";
import type { SettingsValidation } from "./schema";

export interface SectionProps {
  draft: AppSettings;
  change: (patch: Partial<AppSettings>) => void;
  errors: SettingsValidation;
  /** What failed when the dialog opened: such a row shows even where it is hidden otherwise, so it can be mended. */
  openedWith: SettingsValidation;
  texts: DialogTexts;
}
