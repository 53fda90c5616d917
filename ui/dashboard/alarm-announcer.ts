import { failureText } from "../kit/failure";

// Where alarms are said: an assertive live region in the page, always, and a desktop
// notification through the backend when there is one. A notification the desktop refuses is
// reported once; the page still says every alarm.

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
}

export class AlarmAnnouncer {
  private refusalShown = false;

  constructor(
    private readonly region: HTMLElement,
    private readonly deps: AnnouncerDeps,
  ) {}

  announce(message: AlarmMessage): void {
    const line = document.createElement("p");
    line.textContent = `${message.title}. ${message.body}`;
    this.region.append(line);
    while (this.region.childElementCount > ANNOUNCEMENT_LINES) this.region.firstElementChild?.remove();
    this.deps.notify?.(message.title, message.body).catch((failure: unknown) => this.refused(failure));
  }

  private refused(failure: unknown): void {
    if (this.refusalShown) return;
    this.refusalShown = true;
    this.deps.showNotice(failureText(failure), true);
  }
}
