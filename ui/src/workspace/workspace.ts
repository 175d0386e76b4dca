// The workspace's services, made once when the page starts and kept for its
// life (across signing out and in): the vault session, the settings, the
// error field, the layout, the search text and the editor's handle. Every
// region reaches them through one context and reads, through `useStore`,
// only the part of a store that it shows.

import { createContext, useRef, useState } from "react";
import type { ConfirmRequest } from "../dialogs/useConfirmDialog";
import type { PromptRequest } from "../dialogs/useInputDialog";
import type { MarkdownEditorHandle } from "../editor/MarkdownEditor";
import { SettingsStore } from "../settings/settingsStore";
import { useRequiredContext } from "../store/requiredContext";
import { useStore } from "../store/useStore";
import { useVaultSession, type SessionState, type VaultSession } from "../vault-session";
import { createErrorField, type ErrorField } from "./errorField";
import { LayoutStore, type WorkspaceLayout } from "./layoutStore";
import { SearchBox } from "./searchBox";

export interface Workspace {
  session: VaultSession;
  settings: SettingsStore;
  errors: ErrorField;
  layout: LayoutStore;
  search: SearchBox;
  /** The editor while it is mounted (not in the preview mode). */
  editor: { readonly current: MarkdownEditorHandle | null };
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  prompt: (request: PromptRequest) => Promise<string | null>;
}

export interface ServiceOptions {
  /** The dialogs' asking functions; they keep their identity for the page's life. */
  confirm: (request: ConfirmRequest) => Promise<boolean>;
  prompt: (request: PromptRequest) => Promise<string | null>;
  /** The settings in use; by default the stored ones. */
  settings?: SettingsStore;
}

/** Makes the services once, when the page starts. */
export function useWorkspaceServices({ confirm, prompt, settings }: ServiceOptions): Workspace {
  const [stores] = useState(() => ({
    settings: settings ?? new SettingsStore(),
    errors: createErrorField(),
    layout: new LayoutStore(),
    search: new SearchBox(),
  }));
  const editor = useRef<MarkdownEditorHandle>(null);
  const session = useVaultSession({ settings: stores.settings.getState, confirm, prompt, errors: stores.errors });
  const [workspace] = useState<Workspace>(() => ({ ...stores, session, editor, confirm, prompt }));
  return workspace;
}

export const WorkspaceContext = createContext<Workspace | null>(null);

export function useWorkspace(): Workspace {
  return useRequiredContext(WorkspaceContext, "the workspace");
}

/** The part of the vault session's state a region shows. */
export function useSession<S>(select: (state: SessionState) => S, equal?: (a: S, b: S) => boolean): S {
  return useStore(useWorkspace().session, select, equal);
}

/** The part of the layout a region lays out. */
export function useLayout<S>(select: (layout: WorkspaceLayout) => S, equal?: (a: S, b: S) => boolean): S {
  return useStore(useWorkspace().layout, select, equal);
}
