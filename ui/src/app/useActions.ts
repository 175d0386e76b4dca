import { useCallback, useEffect, useLayoutEffect, useRef } from "react";
import { firesBinding } from "../editor/keyNames";
import { workspaceAction, workspaceActions, type ActionContext, type WorkspaceAction, type WorkspaceActionId } from "./actions";
import { useFeatures } from "./features";
import { useWorkspace } from "../workspace/workspace";

/** Runs an action with the workspace and its features as they are when it runs. */
export function useRunAction(): (action: WorkspaceAction | WorkspaceActionId) => void {
  const ws = useWorkspace();
  const features = useFeatures();
  return useCallback(
    (action) => (typeof action === "string" ? workspaceAction(action) : action).run({ ws, features }),
    [ws, features],
  );
}

const keyed = workspaceActions.filter((action) => action.keys !== undefined);

/** The window's key handler: one listener for the page's life, running the actions bound to keys as the editor reads them. */
export function useGlobalKeys(context: ActionContext): void {
  const latest = useRef(context);
  useLayoutEffect(() => {
    latest.current = context;
  });
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      // A key the focused part took (the editor's shortcut, a shortcut field recording it) is not the
      // window's, and none reaches the workspace behind the settings page.
      if (event.defaultPrevented || latest.current.ws.layout.getState().settingsOpen) return;
      const action = keyed.find((candidate) => firesBinding(candidate.keys!, event));
      if (!action) return;
      event.preventDefault();
      action.run(latest.current);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
