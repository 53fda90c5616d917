import { failureText } from "../kit/failure";

// Where alarms are said: an assertive live region in the page and the notice line, always, and a
// desktop notification through the backend when there is one. A notification the desktop refuses
// is mentioned once, quietly, after the alarm it failed for; the page still says every alarm.

// Lines the region keeps: enough for a burst of alarms, never a growing list.
export const ANNOUNCEMENT_LINES = 20;

export interface AlarmMessage {
  readonly title: string;
  readonly body: string;
}

export interface AnnouncerDeps {
  // Null in the browser preview, where there is no desktop to notify.
  notify: ((title: string, body: string) => Promise<void>) | null;
  showNotice(text: string, error: boolean): void;
  withdrawNotice(text: string): void;
}

export class AlarmAnnouncer {
  private refusalShown = false;
  // What the notice line says of the latest alarm.
  private lastSentence = "";
  // The widget whose alarm the notice line says, and the words it says it in.
  private shown: { key: string; text: string } | null = null;

  constructor(
    private readonly region: HTMLElement,
    private readonly deps: AnnouncerDeps,
  ) {}

  announce(key: string, message: AlarmMessage): void {
    const sentence = `${message.title}. ${message.body}`;
    const line = document.createElement("p");
    line.textContent = sentence;
    this.region.append(line);
    while (this.region.childElementCount > ANNOUNCEMENT_LINES) this.region.firstElementChild?.remove();
    this.lastSentence = sentence;
    this.shown = { key, text: sentence };
    this.deps.showNotice(sentence, true);
    this.deps.notify?.(message.title, message.body).catch((failure: unknown) => this.refused(failure));
  }

  // The widget whose alarm the notice line says, while it does.
  get noticeKey(): string | null {
    return this.shown?.key ?? null;
  }

  // The alarm the notice line says is over: the line no longer says it. The live region keeps
  // its history.
  settled(): void {
    if (this.shown) this.deps.withdrawNotice(this.shown.text);
    this.shown = null;
  }

  private refused(failure: unknown): void {
    if (this.refusalShown) return;
    this.refusalShown = true;
    // Beside the alarm, not in its place: the crossing is what the driver must read.
    const text = `${this.lastSentence} (${failureText(failure)}; alarms show in this window only.)`;
    if (this.shown?.text === this.lastSentence) this.shown = { key: this.shown.key, text };
    this.deps.showNotice(text, true);
  }
}
