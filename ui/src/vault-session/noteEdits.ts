// Edits of the current note (its content, its tags) and the saves they
// schedule. An edit of a note whose text was not read is refused.

import type { NoteDocument } from "../model/note";
import { trimWs } from "../model/note";
import type { SessionCore } from "./sessionCore";
import { UNREAD_REFUSED, addTagPrompt } from "./texts";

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

  /** Replaces the current note's content. */
  editContent = (content: string): void => {
    const { core } = this;
    const note = core.current();
    if (!note) return;
    if (core.editable.editablePath(note.path) === null) {
      this.refuse(note.path);
      return;
    }
    const doc = { ...note, content, updatedAt: core.now() };
    core.store.replaceNote(doc);
    this.scheduleSave(doc);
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

  /** An edit that cannot be taken; one made while its conflict is being resolved goes without a word. */
  private refuse(path: string): void {
    if (!this.core.editable.refusedQuietly(path)) this.core.showError(UNREAD_REFUSED);
  }
}
