// The vault session: which vault is open, which note is current and what the
// page shows of them. Edits take the save pipeline to disk; the session
// decides whose text counts as read (only such a note can be edited), which
// note a navigation ends on (the last one asked for), and how conflicts and
// recovery copies are resolved. This class joins the pieces and is what the
// page calls; each piece lives in a module of its own.

import type { VaultInfo } from "../api/types";
import type { NoteDocument } from "../model/note";
import type { Store } from "../store/store";
import { ApprovedWrites, type ApprovedWrite } from "./approvedWrites";
import { ConflictResolver } from "./conflictResolution";
import { EntryChanges, type PathChange } from "./entryChanges";
import type { InsertionPoint, PositionMapping } from "./insertionPoints";
import { Navigation } from "./navigation";
import { NoteEdits } from "./noteEdits";
import { RecoveryOffers } from "./recoveryOffers";
import { SessionCore } from "./sessionCore";
import type { SessionDeps } from "./sessionDeps";
import type { SessionState } from "./sessionState";
import { TitleCommits } from "./titles";
import { SessionWatchers } from "./watchers";

export type { ApprovedWrite } from "./approvedWrites";
export type { ConflictState } from "./conflicts";
export type { PathChange } from "./entryChanges";
export type { InsertionPoint, PositionMapping } from "./insertionPoints";
export type { CloseEvent, CloseSubscriber, ErrorSink, SessionDeps, SessionSettings } from "./sessionDeps";
export type { SaveState, SessionState } from "./sessionState";
export { CLOSE_WAIT_MS } from "./watchers";

export class VaultSession implements Store<SessionState> {
  private readonly core: SessionCore;
  private readonly edits: NoteEdits;
  private readonly navigation: Navigation;
  private readonly entries: EntryChanges;
  private readonly titles: TitleCommits;
  private readonly watchers: SessionWatchers;
  private readonly resolver: ConflictResolver;
  private readonly offers: RecoveryOffers;
  private readonly approved: ApprovedWrites;

  constructor(deps: SessionDeps, initialNotes: NoteDocument[]) {
    const core = new SessionCore(deps, initialNotes);
    this.core = core;
    this.edits = new NoteEdits(core);
    this.watchers = new SessionWatchers(core, () => this.titles.commitDraft());
    this.offers = new RecoveryOffers(core, this.edits.scheduleSave);
    this.navigation = new Navigation(core, {
      offer: (backups, current) => this.offers.offer(backups, current),
      vaultOpened: () => this.watchers.vaultOpened(),
    });
    this.entries = new EntryChanges(core, (from, to) => this.titles.moved(from, to));
    this.titles = new TitleCommits(core, this.navigation, this.entries, this.edits.scheduleSave);
    this.approved = new ApprovedWrites(core, () => this.navigation.reloadVault());
    this.resolver = new ConflictResolver(core, () => this.navigation.opener());
  }

  // ---- store ------------------------------------------------------------

  getState = (): SessionState => this.core.state();

  subscribe = (listener: () => void): (() => void) => this.core.subscribe(listener);

  /** Replaces helpers the session calls; for a page whose helpers change, and never while it renders. */
  setDeps = (deps: Partial<SessionDeps>): void => this.core.setDeps(deps);

  /** The note of `notes` at `activePath`, else the first note. */
  currentNote = (): NoteDocument | undefined => this.core.current();

  // ---- lifecycle --------------------------------------------------------

  /** Starts the outside-change poll and the close handling once a vault is open. */
  start = (): void => this.watchers.start();
  /** Stops the poll and the close handling; pending saves keep running. */
  stop = (): void => this.watchers.stop();
  /** Commits a title still typed, copies every unsaved edit, writes failed versions again, then waits briefly for the writes. */
  flushBeforeClose = (): Promise<void> => this.watchers.flushBeforeClose();

  // ---- vault and notes --------------------------------------------------

  /** Makes the vault the open one and loads its notes; a failed listing goes to the caller. */
  loadVault = (vault: VaultInfo, preferredPath?: string): Promise<void> => this.navigation.loadVault(vault, preferredPath);
  /** While the back end is asked for the vault it remembers (true), no note on show is taken for one of it. */
  awaitVault = (awaited: boolean): void => this.core.awaitVault(awaited);
  /** Says in the error field that the vault last opened here is gone, when the back end restored none. */
  noVaultRestored = (): void => this.navigation.noVaultRestored();
  /** Lets the user pick a folder and opens it as the vault. */
  chooseVault = (): Promise<void> => this.navigation.chooseVault();
  /** Loads the open vault again, after writing what is pending. */
  reloadVault = (preferredPath?: string): Promise<void> => this.navigation.reloadVault(preferredPath);
  /** Makes a note current with its text from disk; when several are asked for in turn, the last one wins. */
  openNote = (path: string): Promise<void> => this.navigation.openNote(path);
  /** The note being opened, else the current note: the one a reload keeps. */
  targetPath = (): string => this.navigation.targetPath();
  /** Without a vault: puts a note made in memory first in the list and makes it current. */
  addLocalNote = (note: NoteDocument): void => this.navigation.addLocalNote(note);

  // ---- editing ----------------------------------------------------------

  /** Replaces the current note's content; the editor hands its change set along, so places in the text follow it. */
  editContent = (content: string, changes?: PositionMapping): void => this.edits.editContent(content, changes);
  /** Follows a place in the shown note at `path` through its renames and every change of its text, until released. */
  trackInsertion = (path: string, position: number | null): InsertionPoint => this.core.insertionPoints.track(path, position);
  /** Why nothing may be inserted into the note now (its text unread, its conflict open), or null. */
  insertionRefusal = (path: string): string | null => this.edits.insertionRefusal(path);
  /** Inserts text into a shown note's body with spacing and schedules its save; answers why not, or null. */
  insertText = (path: string, position: number | null, text: string): string | null =>
    this.edits.insertText(path, position, text);
  setTags = (tags: readonly string[]): void => this.edits.setTags(tags);
  addTag = (): Promise<void> => this.edits.addTag();
  /** The title field's text while it is typed, so closing the window can commit it. */
  draftTitle = (text: string): void => this.titles.draftTitle(text);
  /** Renames the note after its title, when the title changed. */
  commitTitle = (text: string): Promise<void> => this.titles.commitTitle(text);

  /** After an explorer rename: a note whose title heading was its old name takes the new one. */
  followRename = (path: string, oldName: string, newName: string): void => this.titles.followRename(path, oldName, newName);

  // ---- saving -----------------------------------------------------------

  /** Starts or restarts the note's autosave pause; an edit of a note whose text was not read is refused. */
  scheduleSave = (doc: NoteDocument): void => this.edits.scheduleSave(doc);
  /** Writes the note's pending edit now, then waits for every write queued so far. */
  flushNote = (path: string): Promise<void> => this.core.pipeline.flush([path]);
  /** Writes every pending edit, in the order the notes became pending, and waits for the chain. */
  flushAll = (): Promise<void> => this.core.pipeline.flushAll();
  /** Schedules the failed note again; an edit made since the failure is newer and goes instead. */
  retryFailedSave = (): void => this.edits.retryFailedSave();
  /**
   * Writes a whole-note change the user approved (the agent's) the way an
   * edit goes, never over a disk text the page has not seen; answers the
   * note's path, or fails with why nothing was written.
   */
  writeApproved = (write: ApprovedWrite): Promise<string> => this.approved.write(write);
  /** Runs an entry operation (a rename, move or delete) alone in the write chain; see `EntryChanges`. */
  changeEntries = <T>(operation: () => Promise<T>, changes: (result: T) => PathChange[]): Promise<T> =>
    this.entries.changeEntries(operation, changes);
  /** Creates a note in the vault, alone in the write chain, the save status showing the write; answers its path. */
  createNote = (directory: string, desiredName: string, content: string): Promise<string> =>
    this.entries.createNote(directory, desiredName, content);

  // ---- conflicts and recovery copies ------------------------------------

  reloadFromDisk = (): Promise<void> => this.resolver.reloadFromDisk();
  keepLocalCopy = (): Promise<void> => this.resolver.keepLocalCopy();
  overwriteDisk = (): Promise<void> => this.resolver.overwriteDisk();
  rereadConflictDisk = (): Promise<void> => this.resolver.rereadDisk();
  restoreRecovery = (path: string): Promise<void> => this.offers.restore(path);
  discardRecovery = (path: string): Promise<void> => this.offers.discard(path);
  dismissRecovery = (path: string): void => this.offers.dismiss(path);
}
