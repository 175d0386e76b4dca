// The note's title: typed in the title field, committed when the field is
// left (or the window closes), and given to the file's name once the text
// with the new title is written.

import { errorText } from "../api/bridge";
import type { NoteDocument } from "../model/note";
import { trimWs } from "../model/note";
import type { EntryChanges } from "./entryChanges";
import type { Navigation } from "./navigation";
import { movedPath, retitled } from "./noteTexts";
import type { SessionHost } from "./sessionHost";
import { UNTITLED } from "./texts";

/** What a title commit touches of the session. */
export type TitleHost = Pick<
  SessionHost,
  | "api" | "now" | "showError"
  | "state" | "current" | "replaceNote"
  | "conflicts" | "editable"
>;

export class TitleCommits {
  private draft: { path: string; text: string } | null = null;

  constructor(
    private readonly host: TitleHost,
    private readonly navigation: Pick<Navigation, "mark" | "load">,
    private readonly entries: Pick<EntryChanges, "changeEntries">,
    private readonly scheduleSave: (doc: NoteDocument) => void,
  ) {}

  /** The title field's text while it is typed, so closing the window can commit it. */
  draftTitle = (text: string): void => {
    const note = this.host.current();
    this.draft = note ? { path: note.path, text } : null;
  };

  /** Every leave of the field, changed or not: the title becomes the note's heading and, once written, its file name. */
  commitTitle = async (text: string): Promise<void> => {
    this.draft = null;
    const since = this.navigation.mark();
    const doc = this.applyTitle(text);
    if (doc) await this.renameAfterTitle(doc, since, true);
  };

  /** Commits a title typed and not yet committed; answers the rename still to run. */
  commitDraft(): (() => Promise<void>) | undefined {
    const draft = this.draft;
    this.draft = null;
    if (!draft || draft.path !== this.host.current()?.path) return undefined;
    const doc = this.applyTitle(draft.text);
    return doc ? () => this.renameAfterTitle(doc, this.navigation.mark(), false) : undefined;
  }

  /**
   * After a rename that did not come from the title field (the explorer's):
   * the current note, when it is the renamed one and its title heading was
   * its old name, takes its new name as its title and heading, so that the
   * title field, the text and the file name stay in step as a title commit
   * keeps them. A heading of another name is the writer's and stays.
   */
  followRename = (path: string, oldName: string, newName: string): void => {
    const note = this.host.current();
    if (!note || note.path !== path || note.kind === "daily" || note.titleHeading !== true) return;
    if (oldName === newName || trimWs(note.title) !== oldName) return;
    this.applyTitle(newName);
  };

  /** A draft of a note that moved or went away is dropped. */
  moved(from: string, to: string | null): void {
    if (this.draft && movedPath(this.draft.path, from, to ?? from) !== undefined) this.draft = null;
  }

  /** Puts the title into the current note and schedules its save; answers the note, or nothing when it takes no edits. */
  private applyTitle(text: string): NoteDocument | undefined {
    const { host } = this;
    const note = host.current();
    if (!note || host.editable.editablePath(note.path) === null) return undefined;
    const doc = { ...retitled(note, trimWs(text) || UNTITLED), updatedAt: host.now() };
    host.replaceNote(doc);
    this.scheduleSave(doc);
    return doc;
  }

  /** A note that is not a daily note takes its file name from the title once its text is written. */
  private async renameAfterTitle(doc: NoteDocument, since: number, reload: boolean): Promise<void> {
    const { host } = this;
    const vault = host.state().vault;
    if (doc.kind === "daily" || !vault) return;
    const { path, title } = doc;
    try {
      const renamed = await this.entries.changeEntries(
        // A write that met a conflict or failed left the file as it was: its name waits until that is settled.
        async () =>
          host.conflicts.routes(path) || host.state().failedSave?.path === path
            ? path
            : host.api().renameFromTitle(path, title),
        (to) => (to === path ? [] : [{ from: path, to }]),
      );
      if (renamed !== path && reload) await this.navigation.load(vault, renamed, since);
    } catch (error) {
      host.showError(errorText(error));
    }
  }
}
