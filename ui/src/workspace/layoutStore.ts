// The workspace's layout as one store: the part the user last left (kept in
// local storage) and the part that lasts while the page does (which sections
// and which toolbar row are open, and the settings dialog). Each region reads
// only the fields it lays out.

import { createStore, shallowEqual, type Store, type WritableStore } from "../store/store";
import { readLayout, writeLayout, type RightPanelTab, type StoredLayout } from "./layout";

export type ToolbarCategory = "format" | "insert" | "view" | "workspace";

/** Where the settings dialog opens: its vault section from the header, its account section from the account menu. */
export type SettingsOpening = "vault" | "account";

export interface WorkspaceLayout extends StoredLayout {
  recentOpen: boolean;
  outlineOpen: boolean;
  toolbarCategory: ToolbarCategory;
  settingsOpen: boolean;
  settingsSection: SettingsOpening;
}

function stored({ leftOpen, rightOpen, leftWidth, rightWidth, rightTab, viewMode }: WorkspaceLayout): StoredLayout {
  return { leftOpen, rightOpen, leftWidth, rightWidth, rightTab, viewMode };
}

export class LayoutStore implements Store<WorkspaceLayout> {
  private readonly store: WritableStore<WorkspaceLayout>;

  constructor(initial: StoredLayout = readLayout()) {
    this.store = createStore<WorkspaceLayout>({
      ...initial,
      recentOpen: false,
      outlineOpen: false,
      toolbarCategory: "format",
      settingsOpen: false,
      settingsSection: "vault",
    });
  }

  getState = (): WorkspaceLayout => this.store.getState();

  subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  set = (patch: Partial<WorkspaceLayout>): void => this.store.setState({ ...this.getState(), ...patch });

  /** Shows the right panel at a tab. */
  openRight = (tab: RightPanelTab): void => this.set({ rightTab: tab, rightOpen: true });

  openSettings = (section: SettingsOpening): void => this.set({ settingsSection: section, settingsOpen: true });

  closeSettings = (): void => this.set({ settingsOpen: false });

  /** Writes the stored part now and again whenever one of its fields changes; answers the stop. */
  persist = (): (() => void) => {
    let written = stored(this.getState());
    writeLayout(written);
    return this.subscribe(() => {
      const next = stored(this.getState());
      if (shallowEqual(next, written)) return;
      written = next;
      writeLayout(next);
    });
  };
}
