// The link to the interface, with one owner. Its state runs closed → connecting → open → hello →
// closed; each connect and disconnect takes a new generation, and the backend's events of any
// other generation belong to a link that has gone. The connection bar and automatic reconnection
// change it through the operations below; everything else only reads it.

export type LinkPhase = "closed" | "connecting" | "open" | "hello";

// What the render and the features read of the link.
export interface LinkView {
  // The port is open, whether or not what is on it has said hello yet.
  readonly up: boolean;
  // The interface (or the adapter's layer) has said hello on the open link.
  readonly greeted: boolean;
  // A connect or disconnect is under way: the connection controls wait for it.
  readonly connecting: boolean;
}

// Who took the link over from what automatic reconnection would have done.
export type TakeOver = "driver" | "replay";

// Told what happens to the link, as it happens.
export interface LinkWatcher {
  // A link was opened, by the driver or by a reconnect: the interface starts idle.
  opened?(): void;
  // The interface said hello on the open link (once a link, after `opened`).
  greeted?(): void;
  // A command the interface accepted on the current link.
  sent?(command: string): void;
  // The link ended without the driver closing it; told before anything reacts to the loss.
  lost?(reason: string): void;
  // The driver (Connect, Disconnect, another port) or a replay decides from here on.
  takenOver?(by: TakeOver): void;
}

export class Link implements LinkView {
  private generationNo = 0;
  // The generation whose reader has already reported its end (see `open`).
  private endedGeneration = -1;
  private phaseNow: LinkPhase = "closed";
  // A hello that came while the connect was still under way (the interface answers at once).
  private earlyHello = false;
  // A connect or disconnect action, from its first step to its last.
  private acting = false;
  private readonly watchers: LinkWatcher[] = [];

  // `changed` hears the start and the end of every action: every feature may show the link.
  constructor(private readonly changed: () => void = () => {}) {}

  watch(watcher: LinkWatcher): void {
    this.watchers.push(watcher);
  }

  get generation(): number {
    return this.generationNo;
  }

  get phase(): LinkPhase {
    return this.phaseNow;
  }

  get up(): boolean {
    return this.phaseNow === "open" || this.phaseNow === "hello";
  }

  get greeted(): boolean {
    return this.phaseNow === "hello";
  }

  get connecting(): boolean {
    return this.acting || this.phaseNow === "connecting";
  }

  // The backend's event of `connection` belongs to this link.
  current(connection: number): boolean {
    return connection === this.generationNo;
  }

  // Runs one connect or disconnect; null when another is already under way.
  async act<T>(work: () => Promise<T>): Promise<T | null> {
    if (this.acting) return null;
    this.acting = true;
    this.changed();
    try {
      return await work();
    } finally {
      this.acting = false;
      this.changed();
    }
  }

  // Opens a link with a fresh generation through `connect`; false when its reader ended before
  // the connect returned (its error, if any, is already on the notice line).
  async open(connect: (generation: number) => Promise<void>): Promise<boolean> {
    const generation = this.begin();
    try {
      await connect(generation);
    } catch (failure) {
      if (this.current(generation)) this.phaseNow = "closed";
      throw failure;
    }
    return this.opened(generation);
  }

  // The two halves of `open`: a fresh generation whose connect is under way, ...
  begin(): number {
    this.phaseNow = "connecting";
    this.earlyHello = false;
    this.generationNo += 1;
    return this.generationNo;
  }

  // ... and its connect's return: up unless its reader has ended or another link took its place.
  opened(generation: number): boolean {
    if (this.endedGeneration === generation || !this.current(generation)) return false;
    this.phaseNow = this.earlyHello ? "hello" : "open";
    for (const watcher of this.watchers) watcher.opened?.();
    if (this.phaseNow === "hello") this.greet();
    return true;
  }

  // Closes the link through `disconnect` under a new generation: the old link's own end is never
  // heard, so nothing takes the driver's Disconnect for a loss.
  async close(disconnect: () => Promise<void>): Promise<void> {
    this.generationNo += 1;
    try {
      await disconnect();
    } finally {
      this.phaseNow = "closed";
    }
  }

  // The interface said hello on the current link.
  hello(): void {
    if (this.phaseNow === "connecting") this.earlyHello = true;
    else if (this.phaseNow === "open") {
      this.phaseNow = "hello";
      this.greet();
    }
  }

  private greet(): void {
    for (const watcher of this.watchers) watcher.greeted?.();
  }

  // The current link's reader ended; true when the link was up until now.
  ended(connection: number): boolean {
    const was = this.up;
    this.endedGeneration = connection;
    this.phaseNow = "closed";
    return was;
  }

  sent(command: string): void {
    for (const watcher of this.watchers) watcher.sent?.(command);
  }

  lost(reason: string): void {
    for (const watcher of this.watchers) watcher.lost?.(reason);
  }

  takeOver(by: TakeOver): void {
    for (const watcher of this.watchers) watcher.takenOver?.(by);
  }
}
