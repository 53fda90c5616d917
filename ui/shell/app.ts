// Start-up of the user interface.
export function startApp(root: HTMLElement | null): void {
  if (!root) return;
  root.textContent = "";
}
