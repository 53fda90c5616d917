import { expect, vi } from "vitest";
import { button, deviceLine, type Harness, makeShell, statusLine } from "../shell/harness";
import { setLinkUp } from "../support/link";

export const SETTLE = { timeout: 10000 };

// A shell with its link up and a status in, on the Diagnostics page.
export function openDiagnostics(): Harness {
  const h = makeShell(true);
  setLinkUp(h.shell.link, true);
  h.shell.takeLinkLine(statusLine());
  h.shell.navigate("diagnostics");
  return h;
}

// After a read: the driver clears and confirms, and the adapter answers that the codes are cleared.
export async function confirmClear(h: Harness): Promise<void> {
  const sent = () => h.host.commands("send_command").map((args) => args.command);
  button("diag-clear").click();
  button("diag-confirm-clear").click();
  await vi.waitFor(() => expect(sent()).toEqual(["DIAG READ", "DIAG CLEAR"]), SETTLE);
  h.shell.takeLinkLine(deviceLine({ type: "cleared", ecu: 0x7e8 }));
  h.shell.takeLinkLine(deviceLine({ type: "diag_end", request: "clear", dropped: 0 }));
}
