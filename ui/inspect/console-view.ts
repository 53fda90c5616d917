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

export interface ConsoleOutput extends ScrollBox {
  textContent: string | null;
}

export class ConsoleView {
  private frozen = false;

  constructor(
    readonly output: ConsoleOutput,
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
  }

  render(lines: readonly string[]): void {
    if (this.frozen) return;
    const text = lines.join("\n");
    if (this.output.textContent === text) return;
    const pinned = isPinned(this.output);
    this.output.textContent = text;
    if (pinned) this.output.scrollTop = this.output.scrollHeight;
  }
}
