// Signals table and serial console.
import type { AppContext } from "../shell/context";

export function attachInspectHandlers(_ctx: AppContext): void {}

export async function subscribeInspectEvents(_ctx: AppContext): Promise<void> {}

export function renderSignals(_ctx: AppContext): void {}

export function renderConsole(_ctx: AppContext): void {}

export function enterInspectPreview(): void {}
