// The one notice line: the newest message replaces the previous one, with its action if it had one.
import { byId, setText } from "../kit/dom";

// A new notice takes the place of the last one, and of the action that went with it.
export function showNotice(text: string, error = false): void {
  const notice = byId("notice");
  setText(notice, text);
  notice.classList.toggle("error", error);
  const action = byId<HTMLButtonElement>("notice-action");
  action.hidden = true;
  action.onclick = null;
}

export function noticeText(): string {
  return byId("notice").textContent ?? "";
}
