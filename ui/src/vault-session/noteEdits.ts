// Edits of the current note (its content, its tags) and the saves they
// schedule. An edit of a note whose text was not read is refused.

import type { NoteDocument } from "../model/note";
import { insertWithSpacing, trimWs } from "../model/note";
import type { PositionMapping } from "./insertionPoints";
import type { SessionHost } from "./sessionHost";
import { INSERT_IN_CONFLICT, INSERT_NOTE_GONE, INSERT_UNREAD, UNREAD_REFUSED, addTagPrompt } from "./texts";

/** What the edits touch of the session. */
export type EditsHost = Pick<
  SessionHost,
  | "prompt" | "now" | "showError"
  | "state" | "update" | "current" | "replaceNote"
  | "pipeline" | "conflicts" | "editable" | "insertionPoints"
>;

export class NoteEdits {
  constructor(private readonly host: EditsHost) {}

  /** Starts or restarts the note's autosave pause; an edit of a note whose text was not read is refused. */
  scheduleSave = (doc: NoteDocument): void => {
    const { host } = this;
    if (!host.state().vault) {
      // Nothing is written without a vault; the status says so.
      host.pipeline.keptInMemory();
      return;
    }
    const path = host.editable.editablePath(doc.path);
    if (path === null) {
      this.refuse(doc.path);
      return;
    }
    host.pipeline.schedule(path === doc.path ? doc : { ...doc, path });
  };

  /** Replaces the current note's content; the editor hands its change set along, so places in the text follow it. */
  editContent = (content: string, changes?: PositionMapping): void => {
    const { host } = this;
    const note = host.current();
    if (!note) return;
    if (host.editable.editablePath(note.path) === null) {
      this.refuse(note.path);
      return;
    }
    const doc = { ...note, content, updatedAt: host.now() };
    host.insertionPoints.editing(note.content, content, changes);
    host.replaceNote(doc);
    this.scheduleSave(doc);
  };

  /**
   * Why nothing may be inserted into the shown note at `path` now, or null
   * when it takes an insertion. Stricter than typing: an insertion that
   * arrives later (a stored file, a transcript) never joins an open conflict
   * unseen, and a note whose text was not read is never written over.
   */
  insertionRefusal = (path: string): string | null => {
    const { editable, conflicts } = this.host;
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
    const { host } = this;
    const refusal = this.insertionRefusal(path);
    if (refusal !== null) return refusal;
    const note = this.shownNote(host.editable.editablePath(path)!)!;
    const doc = { ...note, content: insertWithSpacing(note.content, position, text), updatedAt: host.now() };
    host.replaceNote(doc);
    this.scheduleSave(doc);
    return null;
  };

  setTags = (tags: readonly string[]): void => {
    const { host } = this;
    const note = host.current();
    if (!note || host.editable.editablePath(note.path) === null) return;
    const clean: string[] = [];
    for (const tag of tags) {
      const trimmed = trimWs(tag);
      if (trimmed !== "" && !clean.includes(trimmed)) clean.push(trimmed);
    }
    const doc = { ...note, tags: clean, updatedAt: host.now() };
    host.replaceNote(doc);
    this.scheduleSave(doc);
  };

  addTag = async (): Promise<void> => {
    const answer = await this.host.prompt(addTagPrompt);
    const note = this.host.current();
    if (!answer || !note || note.tags.includes(answer)) return;
    this.setTags([...note.tags, answer]);
  };

  /**
   * Schedules the failed note again; an edit made since the failure is newer
   * and goes instead. Only a version that is still failed in the open vault
   * goes: a later write may have taken its place, and a note of another
   * vault is written once its vault is open again.
   */
  retryFailedSave = (): void => {
    const { host } = this;
    const failed = host.state().failedSave;
    const unsaved = failed && host.state().vault ? host.pipeline.unsaved(failed.path) : undefined;
    if (!failed || !unsaved) return;
    host.pipeline.schedule(host.pipeline.waiting(failed.path) ?? unsaved);
  };

  private shownNote(path: string): NoteDocument | undefined {
    return this.host.state().notes.find((note) => note.path === path);
  }

  /** An edit that cannot be taken; one made while its conflict is being resolved goes without a word. */
  private refuse(path: string): void {
    if (!this.host.editable.refusedQuietly(path)) this.host.showError(UNREAD_REFUSED);
  }
}
