// A port opened as the interface that shows an ELM327 instead: the notice line says so and offers
// the switch, which remembers the port as an ELM327 adapter, as the kind choice would, and opens
// it again as one.
import { byId } from "../kit/dom";
import { failureText } from "../kit/failure";
import { reopenLink } from "./connection-bar";
import type { Shell } from "./shell";

export const ADAPTER_OFFER_NOTICE = "This is an ELM327 adapter. Use it as one?";
export const ADAPTER_OFFER_ACTION = "Use as ELM327 adapter";

// The backend's adapter-seen event, for the current link only.
export function handleAdapterSeen(shell: Shell, payload: unknown): void {
  const seen = payload as { connection?: unknown; kind?: unknown } | null;
  if (typeof seen?.connection !== "number" || seen.kind !== "elm327") return;
  if (!shell.link.current(seen.connection) || !shell.link.up) return;
  const path = shell.picker.selectedPath;
  if (!path) return;
  // Nothing the interface would say is coming: its waits would only hide the offer.
  shell.silence.stop();
  shell.registry.each((feature) => feature.link?.adapterSeen?.());
  shell.showNotice(ADAPTER_OFFER_NOTICE);
  showAction(shell, path);
  shell.invalidateAll();
  shell.scheduleRender();
}

function showAction(shell: Shell, path: string): void {
  const button = byId<HTMLButtonElement>("notice-action");
  button.textContent = ADAPTER_OFFER_ACTION;
  button.hidden = false;
  button.onclick = () => void useAsAdapter(shell, path);
}

async function useAsAdapter(shell: Shell, path: string): Promise<void> {
  const failure = shell.portKinds.set(path, "elm327");
  if (shell.picker.selectedPath === path) byId<HTMLSelectElement>("link-kind").value = "elm327";
  try {
    await reopenLink(shell);
  } catch (error) {
    shell.showNotice(failureText(error), true);
  }
  if (failure) shell.showNotice(failure, true);
}
