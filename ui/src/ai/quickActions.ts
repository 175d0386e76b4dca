// Running a quick action: its prompt, the fixed payload, the visible answer.

import type { NoteDocument } from "../model/note";
import type { AppSettings } from "../model/settings";
import { noteActionPrompts, selectionActionPrompts, type NoteActionId, type SelectionActionId } from "./actions";
import { extractResponseText } from "./responseText";
import { streamAiResponse } from "./streamAiResponse";

export const EMPTY_SELECTION = "请先在编辑器中选择要处理的文本";

/** The instruction, two line feeds, then the input as given. */
export function quickActionPrompt(instruction: string, input: string): string {
  return `${instruction}\n\n${input}`;
}

async function runPrompt(input: string, settings: AppSettings, onUsageChange?: () => unknown): Promise<string> {
  const payload = {
    model: settings.aiModel,
    input,
    max_output_tokens: settings.aiMaxOutputTokens,
    store: false,
  };
  const response = await streamAiResponse(
    { provider: settings.aiProvider, baseUrl: settings.aiBaseUrl, payload },
    { onUsageChange },
  );
  return extractResponseText(response);
}

/** Runs a note action on the note's body (without front matter or title heading). */
export function runNoteAction(
  id: NoteActionId,
  note: NoteDocument,
  settings: AppSettings,
  onUsageChange?: () => unknown,
): Promise<string> {
  return runPrompt(quickActionPrompt(noteActionPrompts[id], note.content), settings, onUsageChange);
}

/** Runs a selection action on the selected text exactly as selected. */
export function runSelectionAction(
  id: SelectionActionId,
  selection: string,
  settings: AppSettings,
  onUsageChange?: () => unknown,
): Promise<string> {
  return runPrompt(quickActionPrompt(selectionActionPrompts[id], selection), settings, onUsageChange);
}
