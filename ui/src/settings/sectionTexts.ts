// Each section's heading, which is also its label in the navigation, and its lead.

import type { DialogTexts } from "./dialogTexts";
import type { SettingsSection } from "./schema";

export interface SectionTexts {
  heading: string;
  lead: string;
}

export function sectionTexts(section: SettingsSection, { table, own }: DialogTexts): SectionTexts {
  switch (section) {
    case "account":
      return { heading: own.accountHeading, lead: own.accountLead };
    case "vault":
      return { heading: table.vaultFiles, lead: own.vaultLead };
    case "language":
      return { heading: table.language, lead: own.languageLead };
    case "saving":
      return { heading: own.savingHeading, lead: own.savingLead };
    case "ai":
      return { heading: own.aiHeading, lead: own.aiLead };
    case "format":
      return { heading: own.formatHeading, lead: own.formatLead };
    case "appearance":
      return { heading: table.appearance, lead: own.appearanceLead };
    case "shortcuts":
      return { heading: table.shortcuts, lead: own.shortcutsLead };
    case "about":
      return { heading: table.about, lead: "Larkpen Desktop" };
  }
}
