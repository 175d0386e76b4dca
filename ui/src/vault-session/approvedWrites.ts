// Whole-note writes the user approved outside the editor (the agent's). Each
// takes the road of an edit: the note's pending edits are written first, the
// write joins the one chain and is checked against the disk time the page
// last saw, a conflict goes to the conflict banner, and the open note shows
// the new text at once, so typing goes on from it. A write to another note
// reloads the vault, so the lists show it.

import { normalizeLineBreaks, serializeNote, type NoteDocument } from "../model/note";
import { readInto, unlistedNote } from "./noteTexts";
import type { WriteOutcome } from "./savePipeline";
import type { SessionHost } from "./sessionHost";
import { NO_VAULT, noteExists, noteMissing, unresolvedConflict, writeMetConflict } from "./texts";

/** What an approved write touches of the session. */
export type ApprovedWriteHost = Pick<
  SessionHost,
  | "api" | "settings" | "now"
  | "state" | "current" | "replaceNote"
  | "pipeline" | "conflicts" | "editable"
>;

/** A note write the user approved: a new note, text added after the note's, or the whole text replaced. */
export interface ApprovedWrite {
  path: string;
  mode: "create" | "append" | "replace";
  content: string;
}

/** The open note, and the path its edits go to. */
interface OpenNote {
  note: NoteDocument;
  target: string;
}

export class ApprovedWrites {
  constructor(
    private readonly host: ApprovedWriteHost,
    /** Loads the vault again, keeping the current note. */
    private readonly reload: () => Promise<void>,
  ) {}

  /** Writes one approved change; answers the note's path, or fails with why nothing was written. */
  write = async (write: ApprovedWrite): Promise<string> => {
    const { host } = this;
    if (!host.state().vault) throw NO_VAULT;
    for (;;) {
      await host.pipeline.flush([write.path]);
      const open = this.openNote(write.path);
      if (open) return this.settle(await this.writeOpen(open, write), write.path);
      const outcome = await this.writeOther(write);
      if (!outcome) continue;
      if (outcome.status === "saved") await this.reload();
      return this.settle(outcome, write.path);
    }
  };

  private settle(outcome: WriteOutcome, path: string): string {
    switch (outcome.status) {
      case "saved":
        return outcome.path;
      case "conflict":
        throw writeMetConflict(outcome.path);
      case "removed":
        throw noteMissing(path);
      case "failed":
        throw outcome.error;
    }
  }

  /**
   * The open note takes the new text as an edit made now: the editor shows
   * it and later typing builds on it. The record it is made from and the
   * write that supersedes its waiting edit come with no wait between them.
   */
  private writeOpen({ note, target }: OpenNote, { path, mode, content }: ApprovedWrite): Promise<WriteOutcome> {
    if (mode === "create") throw noteExists(path);
    const text = mode === "append" ? serializeNote(note) + content : content;
    const doc = { ...readInto(note, text), updatedAt: this.host.now() };
    this.host.replaceNote(doc);
    return this.host.pipeline.writeNow({ ...doc, path: target }, text);
  }

  /**
   * Another note: a replace is checked against the text the page saw, when
   * it saw one; an append extends the text read now, so nothing on disk is
   * lost, or the version whose write failed, so nothing typed is lost. Answers null when the note was edited or opened while its text was
   * read: the write then starts over.
   */
  private async writeOther({ path, mode, content }: ApprovedWrite): Promise<WriteOutcome | null> {
    const { host } = this;
    const { pipeline } = host;
    if (host.conflicts.idOf(path) !== undefined) throw unresolvedConflict(path);
    let text = content;
    const unsaved = pipeline.unsaved(path);
    if (mode === "append" && unsaved) {
      // The note's newest text is the one whose write failed; the write is checked against the time it builds on.
      text = serializeNote(unsaved) + content;
    } else if (mode === "append" || (mode === "replace" && pipeline.knownTime(path) === undefined)) {
      const version = pipeline.version(path);
      const snapshot = await host.api().readSnapshot(path);
      if (pipeline.version(path) !== version || this.openNote(path) || host.conflicts.idOf(path) !== undefined) return null;
      pipeline.sawDisk(path, snapshot.modifiedAt);
      if (mode === "append") text = normalizeLineBreaks(snapshot.content) + content;
    }
    const record =
      host.state().notes.find((note) => note.path === path) ?? unlistedNote(path, host.settings().dailyDirectory, host.now());
    const doc = { ...readInto(record, text), updatedAt: host.now() };
    // A note opened while the write runs shows this version, as it would a
    // version typed meanwhile; the record still takes no edits until then.
    host.replaceNote(doc);
    return pipeline.writeNow(doc, text);
  }

  /** The current note when it is the one at `path` and takes edits. */
  private openNote(path: string): OpenNote | null {
    const note = this.host.current();
    if (!note || note.path !== path) return null;
    const target = this.host.editable.editablePath(path);
    return target === null ? null : { note, target };
  }
}
