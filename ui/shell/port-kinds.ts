// What the driver says is plugged into each port: "Automatic" (the interface when it says hello,
// else an ELM327 adapter), the interface, or an ELM327 adapter. Remembered per port path under
// its own key; a stored value that cannot be read is left as it was and the choice holds for
// this run only.
import { byId } from "../kit/dom";
import { type KeyValueStore, readJson, writeText } from "../kit/local-store";
import type { PortPicker } from "./port-picker";

export type LinkKind = "automatic" | "interface" | "elm327";

export const LINK_KIND_KEY = "zelk-obd-link-kinds";
export const LINK_KINDS: readonly { readonly kind: LinkKind; readonly label: string }[] = [
  { kind: "automatic", label: "Automatic" },
  { kind: "interface", label: "OBD-II interface" },
  { kind: "elm327", label: "ELM327 adapter" },
];
// Ports remembered at most: more than anyone plugs in; the oldest choice goes first.
export const REMEMBERED_PORTS = 32;

function isLinkKind(value: unknown): value is LinkKind {
  return LINK_KINDS.some((entry) => entry.kind === value);
}

export class PortKinds {
  private readonly kinds = new Map<string, LinkKind>();
  private readonly writable: boolean;

  constructor(private readonly store: KeyValueStore) {
    const read = readJson(store, LINK_KIND_KEY);
    const value = read.kind === "json" ? read.value : undefined;
    const valid = read.kind === "absent" || (typeof value === "object" && value !== null && !Array.isArray(value));
    this.writable = valid;
    if (!valid || value === undefined) return;
    for (const [path, kind] of Object.entries(value as Record<string, unknown>)) {
      if (isLinkKind(kind)) this.kinds.set(path, kind);
    }
  }

  kindFor(path: string): LinkKind {
    return this.kinds.get(path) ?? "automatic";
  }

  // The store's failure, or null when the choice was saved (or could not be and holds for now).
  set(path: string, kind: LinkKind): string | null {
    this.kinds.delete(path);
    if (kind !== "automatic") this.kinds.set(path, kind);
    while (this.kinds.size > REMEMBERED_PORTS) {
      const oldest = this.kinds.keys().next().value;
      if (oldest === undefined) break;
      this.kinds.delete(oldest);
    }
    if (!this.writable) return null;
    return writeText(this.store, LINK_KIND_KEY, JSON.stringify(Object.fromEntries(this.kinds)));
  }
}

// The choice beside the port picker: shows the selected port's kind and stores a change.
export function attachLinkKind(kinds: PortKinds, picker: PortPicker, failed: (text: string) => void): void {
  const select = byId<HTMLSelectElement>("link-kind");
  select.replaceChildren(
    ...LINK_KINDS.map(({ kind, label }) => {
      const option = document.createElement("option");
      option.value = kind;
      option.textContent = label;
      return option;
    }),
  );
  const show = (path: string): void => {
    select.value = kinds.kindFor(path);
  };
  picker.shown = show;
  show(picker.selectedPath);
  select.addEventListener("change", () => {
    if (!isLinkKind(select.value) || !picker.selectedPath) return;
    const failure = kinds.set(picker.selectedPath, select.value);
    if (failure) failed(failure);
  });
}
