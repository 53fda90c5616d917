// The one notice line: the newest message replaces the previous one.
import { byId, setText } from "../kit/dom";

export function showNotice(text: string, error = false): void {
  const notice = byId("notice");
  setText(notice, text);
  notice.classList.toggle("error", error);
}

export function noticeText(): string {
  return byId("notice").textContent ?? "";
}
