// Per-note pauses: the newest version of each note waits for a timer of its
// own, so each keystroke restarts only its note's pause.

export class SaveScheduler<T> {
  private readonly pending = new Map<string, T>();
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();

  /** `due` receives a version once its pause has run out. */
  constructor(private readonly due: (item: T) => void) {}

  /** Starts or restarts the pause of the note at `path` with its newest version. */
  schedule(path: string, item: T, delay: number): void {
    this.cancelTimer(path);
    // A path pending again keeps its place in the order notes became pending.
    this.pending.set(path, item);
    this.timers.set(
      path,
      setTimeout(() => {
        const ready = this.take(path);
        if (ready) this.due(ready);
      }, delay),
    );
  }

  /** Removes the note's waiting version, if any, and cancels its pause. */
  take(path: string): T | undefined {
    this.cancelTimer(path);
    const item = this.pending.get(path);
    this.pending.delete(path);
    return item;
  }

  /** Every waiting version, in the order their notes became pending. */
  takeAll(): T[] {
    return [...this.pending.keys()].flatMap((path) => this.take(path) ?? []);
  }

  peek(path: string): T | undefined {
    return this.pending.get(path);
  }

  waiting(): T[] {
    return [...this.pending.values()];
  }

  private cancelTimer(path: string): void {
    const timer = this.timers.get(path);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(path);
  }
}
