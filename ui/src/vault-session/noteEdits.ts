// Edits of the current note (its content, its tags) and the saves they
// schedule. An edit of a note whose text was not read is refused.

import type { NoteDocument } from "../model/note";
import { insertWithSpacing, trimWs } from "../model/note";
import type { PositionMapping } from "./insertionPoints";
import type { SessionCore } from "./sessionCore";
import { INSERT_IN_CONFLICT, INSERT_NOTE_GONE, INSERT_UNREAD, UNREAD_REFUSED, addTagPrompt } from "./texts";

export class NoteEdits {
  constructor(private readonly core: SessionCore) {}

  /** Starts or restarts the note's autosave pause; an edit of a note whose text was not read is refused. */
  scheduleSave = (doc: NoteDocument): void => {
    const { core } = this;
    if (!core.state().vault) {
      // Nothing is written without a vault; the status says so.
      if (core.state().saveState !== "unstored") core.update({ saveState: "unstored" });
      return;
    }
    const path = core.editable.editablePath(doc.path);
    if (path === null) {
      this.refuse(doc.path);
      return;
    }
    core.pipeline.schedule(path === doc.path ? doc : { ...doc, path });
  };

  /** Replaces the current note's content; the editor hands its change set along, so places in the text follow it. */
  editContent = (content: string, changes?: PositionMapping): void => {
    const { core } = this;
    const note = core.current();
    if (!note) return;
    if (core.editable.editablePath(note.path) === null) {
      this.refuse(note.path);
      return;
    }
    const doc = { ...note, content, updatedAt: core.now() };
    core.insertionPoints.editing(note.content, content, changes);
    core.store.replaceNote(doc);
    this.scheduleSave(doc);
  };

  /**
   * Why nothing may be inserted into the shown note at `path` now, or null
   * when it takes an insertion. Stricter than typing: an insertion that
   * arrives later (a stored file, a transcript) never joins an open conflict
   * unseen, and a note whose text was not read is never written over.
   */
  insertionRefusal = (path: string): string | null => {
    const { editable, conflicts } = this.core;
    const target = editable.editablePath(path);
    if (target === null) {
      if (editable.removed(path) || !this.shownNote(path)) return INSERT_NOTE_GONE;
      return conflicts.idOf(path) !== undefined ? INSERT_IN_CONFLICT : INSERT_UNREAD;
    }
    if (!this.shownNote(target)) return INSERT_NOTE_GONE;
    return conflicts.idOf(target) !== undefined ? INSERT_IN_CONFLICT : null;
  };

  /**
   * Inserts text into the shown note at `path` (current or not) at an offset
   * of its body, null meaning the end, with the blanks that keep words apart,
   * and schedules its save. Answers why it did not, or null.
   */
  insertText = (path: string, position: number | null, text: string): string | null => {
    const { core } = this;
    const refusal = this.insertionRefusal(path);
    if (refusal !== null) return refusal;
    const note = this.shownNote(core.editable.editablePath(path)!)!;
    const doc = { ...note, content: insertWithSpacing(note.content, position, text), updatedAt: core.now() };
    core.store.replaceNote(doc);
    this.scheduleSave(doc);
    return null;
  };

  setTags = (tags: readonly string[]): void => {
    const { core } = this;
    const note = core.current();
    if (!note || core.editable.editablePath(note.path) === null) return;
    const clean: string[] = [];
    for (const tag of tags) {
      const trimmed = trimWs(tag);
      if (trimmed !== "" && !clean.includes(trimmed)) clean.push(trimmed);
    }
    const doc = { ...note, tags: clean, updatedAt: core.now() };
    core.store.replaceNote(doc);
    this.scheduleSave(doc);
  };

  addTag = async (): Promise<void> => {
    const answer = await this.core.deps.prompt(addTagPrompt);
    const note = this.core.current();
    if (!answer || !note || note.tags.includes(answer)) return;
    this.setTags([...note.tags, answer]);
  };

  /** Schedules the failed note again; an edit made since the failure is newer and goes instead. */
  retryFailedSave = (): void => {
    const { core } = this;
    const failed = core.state().failedSave;
    if (!failed || !core.state().vault) return;
    core.pipeline.schedule(core.pipeline.waiting(failed.path) ?? failed);
  };

  private shownNote(path: string): NoteDocument | undefined {
    return this.core.state().notes.find((note) => note.path === path);
  }

  /** An edit that cannot be taken; one made while its conflict is being resolved goes without a word. */
  private refuse(path: string): void {
    if (!this.core.editable.refusedQuietly(path)) this.core.showError(UNREAD_REFUSED);
  }
}
