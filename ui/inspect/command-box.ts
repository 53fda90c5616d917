// The console's command box: one interface command at a time, sent through the backend, which
// checks it against the interface's command grammar; a refusal shows the backend's own text.
import { failureText } from "../kit/failure";

export type CommandState =
  | { readonly kind: "idle" }
  | { readonly kind: "sending"; readonly command: string }
  | { readonly kind: "sent"; readonly command: string }
  | { readonly kind: "refused"; readonly command: string; readonly text: string };

export class CommandBox {
  private current: CommandState = { kind: "idle" };

  constructor(
    private readonly send: (command: string) => Promise<void>,
    private readonly changed: () => void,
  ) {}

  state(): CommandState {
    return this.current;
  }

  // Resolves true when the command went out, so the box can be emptied.
  async submit(text: string): Promise<boolean> {
    const command = text.trim();
    if (command === "" || this.current.kind === "sending") return false;
    this.set({ kind: "sending", command });
    try {
      await this.send(command);
      this.set({ kind: "sent", command });
      return true;
    } catch (failure) {
      this.set({ kind: "refused", command, text: failureText(failure) });
      return false;
    }
  }

  private set(state: CommandState): void {
    this.current = state;
    this.changed();
  }
}

export function commandText(state: CommandState): string {
  switch (state.kind) {
    case "idle":
      return "";
    case "sending":
      return `Sending ${state.command}…`;
    case "sent":
      return `Sent ${state.command}`;
    case "refused":
      return `${state.command}: ${state.text}`;
  }
}
