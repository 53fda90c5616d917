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

// The fewest lines that must fall off the top of `shown` so that what is left starts `next`;
// all of them when `next` does not continue `shown` (a clear, or a whole ring of new lines).
export function droppedFromTop(shown: readonly string[], next: readonly string[]): number {
  for (let drop = 0; drop <= shown.length; drop += 1) {
    const kept = shown.length - drop;
    if (kept > next.length) continue;
    let same = true;
    for (let i = 0; i < kept && same; i += 1) same = shown[drop + i] === next[i];
    if (same) return drop;
  }
  return shown.length;
}

// Each line is its own block, so a redraw lays out only the lines that came and went instead
// of the whole 300-line text. Every line but the last ends in a line feed: the console's text
// is still the lines joined with line feeds.
export class ConsoleView {
  private frozen = false;
  private shown: string[] = [];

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
    this.shown = [];
  }

  render(lines: readonly string[]): void {
    if (this.frozen) return;
    const drop = droppedFromTop(this.shown, lines);
    if (drop === 0 && lines.length === this.shown.length) return;
    const pinned = isPinned(this.output);
    if (drop === this.shown.length || this.output.childNodes.length !== this.shown.length) {
      this.output.textContent = "";
      this.append(lines, 0);
    } else {
      for (let i = 0; i < drop; i += 1) this.output.firstElementChild?.remove();
      const last = this.output.lastElementChild;
      if (last && this.shown.length - drop > 0) last.textContent = `${last.textContent ?? ""}\n`;
      this.append(lines, this.shown.length - drop);
    }
    this.shown = [...lines];
    if (pinned) this.output.scrollTop = this.output.scrollHeight;
  }

  private append(lines: readonly string[], from: number): void {
    const document = this.output.ownerDocument;
    const fragment = document.createDocumentFragment();
    for (let i = from; i < lines.length; i += 1) {
      const row = document.createElement("div");
      row.textContent = i === lines.length - 1 ? (lines[i] ?? "") : `${lines[i] ?? ""}\n`;
      fragment.append(row);
    }
    this.output.append(fragment);
  }
}
