// Recovery copies while a note's edits keep coming. The write to the vault
// waits for a pause, which a writer who types on does not make; so the copy
// of each note is also due a fixed while after its first edit that no copy
// holds yet, and a crash loses at most that while of typing.

/** The longest a note's edit goes without a recovery copy while its edits keep coming. */
export const COPY_EVERY_MS = 2000;

export class CopyCadence {
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();

  /** `due` is told the note whose copy is due. */
  constructor(private readonly due: (path: string) => void) {}

  /** The note has an edit no copy holds: its copy is due at the latest a while after the first such edit. */
  edited(path: string): void {
    if (this.timers.has(path)) return;
    this.timers.set(
      path,
      setTimeout(() => {
        this.timers.delete(path);
        this.due(path);
      }, COPY_EVERY_MS),
    );
  }

  /** The note's edits are in a copy or on disk, or gone: its next edit starts the while again. */
  settled(path: string): void {
    const timer = this.timers.get(path);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(path);
  }

  /** The paths whose copy is due some time from now. */
  paths(): string[] {
    return [...this.timers.keys()];
  }
}
