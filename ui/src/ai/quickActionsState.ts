// The quick-actions panel's state. Each run carries a number; its outcome is
// taken only while it is the latest run and its action is still the selected
// one, so a late answer never shows under another action's buttons.

import type { QuickActionId } from "./actions";

export type QuickActionStatus = "idle" | "running" | "success" | "error";

/** The note an action ran on: the vault's key, the note's path and the body the action was given. */
export interface NoteOrigin {
  vaultKey: string | undefined;
  path: string;
  body: string;
}

export interface QuickActionsState {
  selected: QuickActionId;
  status: QuickActionStatus;
  result: string;
  error: string;
  /** The note the shown result was made from. */
  origin: NoteOrigin | null;
  /** The number of the latest run started. */
  run: number;
}

export type QuickActionsEvent =
  | { type: "select"; id: QuickActionId }
  | { type: "start"; run: number }
  | { type: "succeed"; run: number; action: QuickActionId; result: string; origin: NoteOrigin }
  | { type: "fail"; run: number; action: QuickActionId; error: string }
  | { type: "clear" };

export const initialQuickActionsState: QuickActionsState = {
  selected: "improve",
  status: "idle",
  result: "",
  error: "",
  origin: null,
  run: 0,
};

const cleared = { status: "idle", result: "", error: "", origin: null } as const;

export function quickActionsReducer(state: QuickActionsState, event: QuickActionsEvent): QuickActionsState {
  switch (event.type) {
    case "select":
      return { ...state, ...cleared, selected: event.id };
    case "start":
      return { ...state, status: "running", result: "", error: "", origin: null, run: event.run };
    case "succeed":
    case "fail":
      if (event.run !== state.run || event.action !== state.selected) return state;
      return event.type === "succeed"
        ? { ...state, status: "success", result: event.result, error: "", origin: event.origin }
        : { ...state, status: "error", result: "", error: event.error, origin: null };
    case "clear":
      return { ...state, status: "idle", result: "", origin: null };
  }
}

/** Whether the open note is the one the shown result was made from. */
export function isSameNote(origin: NoteOrigin | null, open: Pick<NoteOrigin, "vaultKey" | "path">): boolean {
  return origin !== null && origin.vaultKey === open.vaultKey && origin.path === open.path;
}
