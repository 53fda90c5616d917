// What the console shows of its lines: those the filter keeps (words or a regular expression),
// each with its time when asked, and lines that were no valid device message marked as such.
import type { ConsoleEntry } from "../protocol/console-ring";

export const INVALID_MARK = "INVALID";

export interface ConsoleFilter {
  readonly query: string;
  readonly regex: boolean;
  readonly timestamps: boolean;
}

export interface ConsoleShown {
  readonly lines: string[];
  // Why the filter could not be applied (every line is shown meanwhile), or null.
  readonly problem: string | null;
}

// A filter longer than this is not a search a person typed.
const MAX_QUERY = 500;

const two = (n: number) => String(n).padStart(2, "0");

// The computer's local time of day with milliseconds.
export function lineTime(at: number): string {
  const d = new Date(at);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, "0")}`;
}

function matcher(filter: ConsoleFilter): { test: (text: string) => boolean; problem: string | null } {
  const query = filter.query.trim();
  if (query === "") return { test: () => true, problem: null };
  if (query.length > MAX_QUERY)
    return { test: () => true, problem: `A filter can have at most ${MAX_QUERY} characters` };
  if (filter.regex) {
    try {
      const pattern = new RegExp(query, "i");
      return { test: (text) => pattern.test(text), problem: null };
    } catch {
      return { test: () => true, problem: "Not a valid regular expression" };
    }
  }
  const words = query.toLowerCase().split(/\s+/);
  return { test: (text) => words.every((word) => text.toLowerCase().includes(word)), problem: null };
}

export function consoleShown(entries: readonly ConsoleEntry[], filter: ConsoleFilter): ConsoleShown {
  const { test, problem } = matcher(filter);
  const lines: string[] = [];
  for (const entry of entries) {
    if (!test(entry.text)) continue;
    const mark = entry.invalid ? `${INVALID_MARK}  ` : "";
    lines.push(filter.timestamps ? `${lineTime(entry.at)}  ${mark}${entry.text}` : `${mark}${entry.text}`);
  }
  return { lines, problem };
}

// The footnote's count of lines that were no valid device message.
export function invalidText(count: number): string {
  if (count === 0) return "No invalid lines";
  return `${count.toLocaleString("en-GB")} invalid ${count === 1 ? "line" : "lines"} dropped, shown marked ${INVALID_MARK}`;
}
