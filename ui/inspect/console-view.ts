// The serial console: the last received lines, pinned to the bottom unless the user scrolled away.

// Within this distance of the bottom the console follows new lines.
export const PIN_DISTANCE_PX = 50;

export interface ScrollBox {
  readonly scrollHeight: number;
  readonly clientHeight: number;
  scrollTop: number;
}

export function isPinned(box: ScrollBox): boolean {
  return box.scrollHeight - box.scrollTop - box.clientHeight < PIN_DISTANCE_PX;
}

// What the console reads from the store's ring of lines (`ConsoleRing`).
export interface ConsoleFeed {
  readonly size: number;
  readonly pushed: number;
  readonly clears: number;
  newest(count: number): string[];
}

// Lines at most in one block of the console. WebKit lays out every line of a block again when one
// leaves its top: with all 300 lines in one block that costs each render about 5 ms, with blocks
// of this many about a twentieth of it.
export const LINES_PER_BLOCK = 10;

// Each line is its own row, in blocks of at most `LINES_PER_BLOCK`, so a redraw lays out only the
// lines that came and went and the block they were in, not the whole 300-line text: new lines are
// appended and as many old ones leave the top, so the console holds at most the ring's lines.
// Every line but the last ends in a line feed: the console's text is still the lines joined with
// line feeds.
export class ConsoleView {
  private frozen = false;
  private rows = 0;
  private blocks = 0;
  // The ring as the last render saw it; -1 clears: nothing of it is shown.
  private seenPushed = 0;
  private seenClears = -1;

  constructor(
    readonly output: HTMLElement,
    private readonly freezeButton: { textContent: string | null },
  ) {}

  get isFrozen(): boolean {
    return this.frozen;
  }

  // The button only flips the flag; the next render brings the text up to date.
  toggleFreeze(): void {
    this.frozen = !this.frozen;
    this.freezeButton.textContent = this.frozen ? "Resume view" : "Freeze view";
  }

  clear(): void {
    this.output.textContent = "";
    this.rows = 0;
    this.blocks = 0;
    this.seenClears = -1;
  }

  render(feed: ConsoleFeed): void {
    if (this.frozen) return;
    const continues = feed.clears === this.seenClears && this.output.childElementCount === this.blocks;
    const added = continues ? Math.min(feed.pushed - this.seenPushed, feed.size) : feed.size;
    if (continues && added === 0) return;
    const pinned = isPinned(this.output);
    const kept = continues ? Math.min(this.rows, feed.size - added) : 0;
    if (kept === 0) {
      this.output.textContent = "";
      this.rows = 0;
      this.blocks = 0;
    } else {
      this.dropOldest(this.rows - kept);
      const last = this.output.lastElementChild?.lastElementChild;
      if (last && added > 0) last.textContent = `${last.textContent ?? ""}\n`;
    }
    this.append(feed.newest(added));
    this.seenPushed = feed.pushed;
    this.seenClears = feed.clears;
    if (pinned) this.output.scrollTop = this.output.scrollHeight;
  }

  // The `count` oldest rows leave, whole blocks at once where they can.
  private dropOldest(count: number): void {
    let left = count;
    while (left > 0) {
      const block = this.output.firstElementChild;
      if (!block) break;
      const size = block.childElementCount;
      if (size <= left) {
        block.remove();
        this.blocks -= 1;
        this.rows -= size;
        left -= size;
      } else {
        for (let k = 0; k < left; k += 1) block.firstElementChild?.remove();
        this.rows -= left;
        left = 0;
      }
    }
  }

  private append(lines: readonly string[]): void {
    if (lines.length === 0) return;
    const document = this.output.ownerDocument;
    let block: Element | null = this.output.lastElementChild;
    let fresh: DocumentFragment | null = null;
    lines.forEach((line, i) => {
      if (!block || block.childElementCount >= LINES_PER_BLOCK) {
        block = document.createElement("div");
        fresh ??= document.createDocumentFragment();
        fresh.append(block);
        this.blocks += 1;
      }
      const row = document.createElement("div");
      row.textContent = i === lines.length - 1 ? line : `${line}\n`;
      block.append(row);
    });
    this.rows += lines.length;
    if (fresh) this.output.append(fresh);
  }
}
