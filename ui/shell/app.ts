// Start-up of the user interface. The order matters: later steps find what earlier ones create.
import { attachDashboardHandlers, loadDashboardPreferences } from "../dashboard/index";
import { attachInspectHandlers, enterInspectPreview, subscribeInspectEvents } from "../inspect/index";
import { attachConnectionBar, handleSerialEvent, refreshPorts } from "./connection-bar";
import { invoke, isDesktopHost, listen } from "./host";
import { failureText } from "./notice";
import { type HostApi, Shell } from "./shell";
import { initSidebar } from "./sidebar";
import { writeSkeleton } from "./skeleton";

export const PREVIEW_NOTICE =
  "Open ZelkOBD as a desktop app to access serial ports. This browser preview shows the interface only.";

const desktopHost: HostApi = { invoke, listen };

function attachNavigation(shell: Shell): void {
  for (const button of document.querySelectorAll<HTMLElement>(".sidebar-nav .nav")) {
    button.addEventListener("click", () => shell.navigate(button.dataset.view ?? ""));
  }
}

async function setUpHost(shell: Shell): Promise<void> {
  if (!shell.desktop) {
    enterInspectPreview();
    shell.showNotice(PREVIEW_NOTICE);
    return;
  }
  try {
    await subscribeInspectEvents(shell);
    await shell.listen("serial-event", (payload) => handleSerialEvent(shell, payload));
    await refreshPorts(shell);
  } catch (failure) {
    shell.showNotice(failureText(failure), true);
  }
}

export function startApp(
  root: HTMLElement | null,
  host: HostApi = desktopHost,
  desktop: boolean = isDesktopHost(),
): Shell | null {
  if (!root) return null;
  writeSkeleton(root);
  const shell = new Shell(host, desktop);
  loadDashboardPreferences();
  // The vehicle setup view is created here (shell.ext.setup) before the sidebar is prepared, so
  // that its navigation button gets an icon too; the learning panel follows the sidebar.
  initSidebar();
  attachConnectionBar(shell);
  attachDashboardHandlers(shell);
  attachInspectHandlers(shell);
  attachNavigation(shell);
  shell.navigate(shell.ext.setup?.initialView() ?? "overview");
  shell.startRenderTimer();
  void setUpHost(shell);
  return shell;
}
