// Texts from the device made well-formed: a "\ud800" escape in a line gives a string holding a
// lone UTF-16 surrogate, which names no character. Written back as JSON (a recording sample) it
// becomes an escape the backend's reader refuses, so each one is replaced by U+FFFD here, once,
// where device data comes in.

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
const REPLACEMENT = "\uFFFD";

export function wellFormedText(text: string): string {
  return text.replace(LONE_SURROGATE, REPLACEMENT);
}

// Every text in a parsed JSON value, member names included, made well-formed. Members are
// defined, not assigned, so a "__proto__" member stays a member.
export function wellFormedJson(value: unknown): unknown {
  if (typeof value === "string") return wellFormedText(value);
  if (Array.isArray(value)) return value.map(wellFormedJson);
  if (typeof value !== "object" || value === null) return value;
  return Object.fromEntries(
    Object.entries(value).map(([key, member]) => [wellFormedText(key), wellFormedJson(member)]),
  );
}
