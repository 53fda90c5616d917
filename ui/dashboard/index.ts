// Live dashboard: widget preferences, the settings dialog and the widget grid.
import type { AppContext } from "../shell/context";

export function loadDashboardPreferences(): void {}

export function attachDashboardHandlers(_ctx: AppContext): void {}

export function renderDashboard(_ctx: AppContext): void {}
