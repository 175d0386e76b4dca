// One ordered chain of writes: a job starts only after every job queued
// before it has finished, whatever the note, and no job can break the chain.

export class WriteChain {
  private tail: Promise<void> = Promise.resolve();
  private jobs = 0;

  /** Whether a job is queued or running. */
  get busy(): boolean {
    return this.jobs > 0;
  }

  /** Appends a job; jobs report their own failures, so the next one always runs. */
  enqueue(job: () => Promise<void>): Promise<void> {
    this.jobs++;
    const run = async () => {
      try {
        await job();
      } catch {
        // Reported by the job itself.
      } finally {
        this.jobs--;
      }
    };
    this.tail = this.tail.then(run);
    return this.tail;
  }

  /** Runs a job in the chain, alone, and hands its result or failure to the caller. */
  exclusive<T>(job: () => Promise<T>): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      void this.enqueue(async () => {
        try {
          resolve(await job());
        } catch (error) {
          reject(error);
        }
      });
    });
  }

  /** Resolves once every job queued so far has finished. */
  idle(): Promise<void> {
    return this.tail;
  }
}
