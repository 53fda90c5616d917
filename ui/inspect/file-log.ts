// The file-logging button and its status line in the serial console.
import type { Backend } from "../kit/backend";
import { setDisabled } from "../kit/dom";
import { failureText } from "../kit/failure";

export interface FileLogHooks {
  readonly backend: Pick<Backend, "startSerialLog" | "stopSerialLog">;
  showNotice(text: string, error?: boolean): void;
  readonly desktop: boolean;
}

export class FileLog {
  private on = false;
  private path = "";

  constructor(
    readonly button: HTMLButtonElement,
    private readonly status: HTMLElement,
    private readonly hooks: FileLogHooks,
  ) {}

  get active(): boolean {
    return this.on;
  }

  async toggle(): Promise<void> {
    setDisabled(this.button, true);
    try {
      if (this.on) {
        await this.hooks.backend.stopSerialLog();
        this.on = false;
        this.status.textContent = `Logging stopped. File saved: ${this.path}`;
      } else {
        this.path = await this.hooks.backend.startSerialLog();
        this.on = true;
        this.status.textContent = `Logging incoming serial lines to: ${this.path}`;
      }
    } catch (error) {
      this.hooks.showNotice(failureText(error), true);
    } finally {
      this.button.textContent = this.on ? "Stop file logging" : "Start file logging";
      setDisabled(this.button, !this.hooks.desktop);
    }
  }

  // The backend closed the file after a write failure.
  failed(text: string): void {
    this.on = false;
    this.button.textContent = "Start file logging";
    this.status.textContent = text;
    this.hooks.showNotice(text, true);
  }
}
