// How much Markdown not rendered before one batch of the preview takes on:
// a body that is not long, all of it; in a long one, about what the renderer
// gets through in BATCH_MS on this machine, learnt from the batches before.
// A key pressed while a long note's preview fills in then waits for one
// short batch, on a slow machine as on a fast one.

/** A body up to this long renders whole, at once. */
export const RENDER_AT_ONCE = 32 * 1024;

/** About how long one batch may hold the page, in milliseconds. */
const BATCH_MS = 20;

/** A batch takes on at least this much text, and never more than the most. */
const LEAST_TEXT = 1024;
const MOST_TEXT = 64 * 1024;

/** The pace assumed before any batch was timed, in characters per millisecond (a modest machine's). */
const FIRST_PACE = 100;

export class RenderPace {
  private charsPerMs = FIRST_PACE;

  /** How many characters of new pieces the next batch of a body of `bodyLength` renders. */
  budget(bodyLength: number): number {
    if (bodyLength <= RENDER_AT_ONCE) return bodyLength;
    return Math.min(Math.max(Math.round(BATCH_MS * this.charsPerMs), LEAST_TEXT), MOST_TEXT);
  }

  /** A batch rendered `chars` characters of new pieces in `ms` milliseconds. */
  measured(chars: number, ms: number): void {
    // Less text than this tells the fixed costs of a render more than its pace.
    if (chars < LEAST_TEXT || ms <= 0) return;
    this.charsPerMs = (this.charsPerMs + chars / ms) / 2;
  }
}
