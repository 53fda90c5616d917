// The file-logging button and its status line in the serial console.
import { setDisabled } from "../shell/dom";

export const FILE_LOG_OFF_TEXT = "File logging off. Logs save to Documents / ZelkOBD Logs.";

export interface FileLogHooks {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  showNotice(text: string, error?: boolean): void;
  readonly desktop: boolean;
}

// Backend failures arrive as plain strings and are shown verbatim.
function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return `Error: ${error.message}`;
  return String(error);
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
        await this.hooks.invoke("stop_serial_log");
        this.on = false;
        this.status.textContent = `Logging stopped. File saved: ${this.path}`;
      } else {
        this.path = String(await this.hooks.invoke<string>("start_serial_log"));
        this.on = true;
        this.status.textContent = `Logging incoming serial lines to: ${this.path}`;
      }
    } catch (error) {
      this.hooks.showNotice(errorText(error), true);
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
