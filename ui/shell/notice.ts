// The one notice line: the newest message replaces the previous one.
import { byId, setText } from "./dom";

export function showNotice(text: string, error = false): void {
  const notice = byId("notice");
  setText(notice, text);
  notice.classList.toggle("error", error);
}

export function noticeText(): string {
  return byId("notice").textContent ?? "";
}

// A failure raised by our own checks carries "Error: "; backend failures arrive as bare strings.
export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return `Error: ${failure.message}`;
  return `Error: ${String(failure)}`;
}
