// The quick-actions panel: pick an action, run it on the open note's body or
// on the editor's selection, then apply, append or discard the answer.

import { useReducer, useRef } from "react";
import { errorText } from "../api/bridge";
import type { NoteDocument } from "../model/note";
import type { AppSettings } from "../model/settings";
import { quickActions, type NoteActionId, type QuickActionId, type SelectionActionId } from "./actions";
import { EMPTY_SELECTION, runNoteAction, runSelectionAction } from "./quickActions";
import { initialQuickActionsState, isSameNote, quickActionsReducer, type NoteOrigin } from "./quickActionsState";
import "./quickActions.css";

export interface QuickActionsPanelProps {
  /** The open note: note actions run on its body; the apply buttons act on whichever note is open when pressed. */
  note: NoteDocument;
  /** The open vault's path, absent without a vault; with the note's path it names the note an action ran on. */
  vaultKey?: string;
  /** The current settings; provider, base URL, model and token limit are read when an action starts. */
  settings: AppSettings;
  /** The open note takes no edits now (its text is not read yet, or its conflict is being resolved). */
  readOnly?: boolean;
  /** Switches the right panel to its "attachments" tab. */
  onOpenAttachments: () => void;
  /** Replaces the open note's body with the text, through the workspace's content edit. */
  onReplace: (text: string) => void;
  /** Appends the text to the open note's body by the append rule (`appendToBody`). */
  onAppend: (text: string) => void;
  /** The text of the editor's main selection; empty when there is no editor. */
  getSelection: () => string;
  /** The editor replaces its main selection with the text and selects it. */
  onReplaceSelection: (text: string) => void;
  /** The account usage refresh, called after every cloud request. */
  onUsageChange: () => unknown;
}

const OTHER_NOTE_HINT = "已切换到其他笔记，不能替换正文";
const BODY_CHANGED_HINT = "运行后正文已有改动，替换会丢失这些改动，请重新运行";
const READ_ONLY_HINT = "当前笔记暂时不能编辑";

const isSelectionAction = (id: QuickActionId): id is SelectionActionId => id.endsWith("-selection");

function applyLabel(id: QuickActionId): string {
  if (id === "improve") return "替换正文";
  return isSelectionAction(id) ? "替换选区" : "追加到笔记";
}

export function QuickActionsPanel(props: QuickActionsPanelProps) {
  const { note, vaultKey, settings } = props;
  const [state, dispatch] = useReducer(quickActionsReducer, initialQuickActionsState);
  const runs = useRef(0);
  const selected = quickActions.find((action) => action.id === state.selected)!;
  const running = state.status === "running";

  const run = async () => {
    const action = state.selected;
    if (action === "attachments") {
      props.onOpenAttachments();
      return;
    }
    const runNumber = ++runs.current;
    const origin: NoteOrigin = { vaultKey, path: note.path, body: note.content };
    dispatch({ type: "start", run: runNumber });
    try {
      let result: string;
      if (isSelectionAction(action)) {
        const selection = props.getSelection();
        if (selection.trim() === "") throw new Error(EMPTY_SELECTION);
        result = await runSelectionAction(action, selection, settings, props.onUsageChange);
      } else {
        result = await runNoteAction(action as NoteActionId, note, settings, props.onUsageChange);
      }
      dispatch({ type: "succeed", run: runNumber, action, result, origin });
    } catch (reason) {
      dispatch({ type: "fail", run: runNumber, action, error: errorText(reason) });
    }
  };

  const apply = () => {
    if (state.selected === "improve") props.onReplace(state.result);
    else if (isSelectionAction(state.selected)) props.onReplaceSelection(state.result);
    else props.onAppend(state.result);
    dispatch({ type: "clear" });
  };

  const showResult = state.status === "success" && state.result !== "";
  // Replacing a whole body with a text made from another note, or from this note before later
  // typing, would lose that text; a note that takes no edits would drop the result unseen.
  let applyHint: string | undefined;
  if (props.readOnly) applyHint = READ_ONLY_HINT;
  else if (state.selected === "improve" && !isSameNote(state.origin, { vaultKey, path: note.path })) applyHint = OTHER_NOTE_HINT;
  else if (state.selected === "improve" && state.origin?.body !== note.content) applyHint = BODY_CHANGED_HINT;

  let runLabel = "运行";
  if (state.selected === "attachments") runLabel = "打开附件";
  else if (running) runLabel = "正在运行…";

  return (
    <section className="quick-actions-panel" aria-label="快捷操作">
      {quickActions.map((action) => (
        <button
          key={action.id}
          type="button"
          className={action.id === state.selected ? "quick-action-picker active" : "quick-action-picker"}
          aria-pressed={action.id === state.selected}
          onClick={() => dispatch({ type: "select", id: action.id })}
        >
          <strong>{action.label}</strong>
        </button>
      ))}
      <div>
        <strong>{selected.label}</strong>
        <p>{selected.hint}</p>
        {showResult && <pre className="quick-action-result">{state.result}</pre>}
        {state.status === "error" && (
          <p className="quick-action-error" role="alert">
            {state.error}
          </p>
        )}
      </div>
      <div className="quick-action-panel-actions">
        <button type="button" className="primary-button" disabled={running} onClick={() => void run()}>
          {runLabel}
        </button>
        {state.status === "success" && (
          <>
            <button
              type="button"
              className="primary-button"
              disabled={applyHint !== undefined}
              title={applyHint}
              aria-describedby={applyHint ? "quick-action-apply-hint" : undefined}
              onClick={apply}
            >
              {applyLabel(state.selected)}
            </button>
            <button type="button" className="secondary" onClick={() => dispatch({ type: "clear" })}>
              丢弃
            </button>
          </>
        )}
      </div>
      {state.status === "success" && applyHint && <small id="quick-action-apply-hint">{applyHint}</small>}
    </section>
  );
}
