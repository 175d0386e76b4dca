// What every section of the settings dialog that edits the working copy is handed.

import type { AppSettings, SettingsValidation } from "../model/settings";
import type { DialogTexts } from "./dialogTexts";

export interface SectionProps {
  draft: AppSettings;
  change: (patch: Partial<AppSettings>) => void;
  errors: SettingsValidation;
  texts: DialogTexts;
}
