// The console's command box: one command at a time, sent through the backend, which checks it
// against the interface's command grammar; a refusal shows the backend's own text. On an ELM327
// link an AT command or an OBD request in hex goes to the adapter itself while live data is
// paused, and its answer shows as it came; a request that changes the vehicle is sent only when
// the driver sends it again to confirm.
import { failureText } from "../kit/failure";
import { rawCommand } from "../protocol/commands";
import { adapterRequest, changesVehicle } from "./adapter-request";

export type CommandState =
  | { readonly kind: "idle" }
  | { readonly kind: "sending"; readonly command: string }
  | { readonly kind: "sent"; readonly command: string }
  | { readonly kind: "confirm"; readonly command: string }
  | { readonly kind: "answered"; readonly command: string; readonly reply: string }
  | { readonly kind: "refused"; readonly command: string; readonly text: string };

export const PAUSE_FIRST = "Pause live data before sending requests to the adapter.";
export const HELLO_FIRST = "Waiting for the adapter's hello: send the request again once the link has said what it is.";

export interface CommandLink {
  // The link is an ELM327 adapter, not the interface.
  readonly adapter: () => boolean;
  readonly paused: () => boolean;
  // The link is open but has not yet said whether it is the interface or an adapter.
  readonly awaitingHello: () => boolean;
}

export class CommandBox {
  private current: CommandState = { kind: "idle" };
  // The adapter request sent last, whose answer is awaited.
  private awaiting: string | null = null;

  constructor(
    private readonly send: (command: string) => Promise<void>,
    private readonly changed: () => void,
    private readonly link: CommandLink = { adapter: () => false, paused: () => true, awaitingHello: () => false },
  ) {}

  state(): CommandState {
    return this.current;
  }

  // Resolves true when the command went out, so the box can be emptied.
  async submit(text: string): Promise<boolean> {
    const command = text.trim();
    if (command === "" || this.current.kind === "sending") return false;
    // An adapter request sent before the hello would reach the interface's grammar and be
    // refused there for the wrong reason; the interface's own commands may go at once.
    if (this.link.awaitingHello() && adapterRequest(command) !== null) {
      this.set({ kind: "refused", command, text: HELLO_FIRST });
      return false;
    }
    const request = this.link.adapter() ? adapterRequest(command) : null;
    if (request?.kind === "refused") {
      this.set({ kind: "refused", command, text: request.text });
      return false;
    }
    if (request && !this.link.paused()) {
      this.set({ kind: "refused", command, text: PAUSE_FIRST });
      return false;
    }
    const confirmed = this.current.kind === "confirm" && this.current.command === command;
    if (request && changesVehicle(request.request) && !confirmed) {
      this.set({ kind: "confirm", command });
      return false;
    }
    // Waited for before the call answers: the adapter's answer can come back ahead of it.
    this.awaiting = request?.request ?? null;
    this.set({ kind: "sending", command });
    try {
      await this.send(request ? rawCommand(request.request) : command);
      if (this.state().kind === "sending") this.set({ kind: "sent", command });
      return true;
    } catch (failure) {
      this.awaiting = null;
      this.set({ kind: "refused", command, text: failureText(failure) });
      return false;
    }
  }

  // The adapter answered a request; shown when it is the one sent last.
  answered(request: string, reply: string): void {
    if (request !== this.awaiting) return;
    this.awaiting = null;
    this.set({ kind: "answered", command: request, reply });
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
    case "confirm":
      return `${state.command} changes what the vehicle holds or does. Send it again to confirm.`;
    case "answered":
      return `${state.command} → ${state.reply}`;
    case "refused":
      return `${state.command}: ${state.text}`;
  }
}
