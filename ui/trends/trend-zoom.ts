// A span of time the driver dragged out on the plot: shown instead of the window until a double
// click returns to it.

// A drag shorter than this is a click that slipped, not a span to look at.
export const MIN_ZOOM_MS = 500;

export interface TimeSpan {
  readonly start: number;
  readonly end: number;
}

export class TrendZoom {
  private current: TimeSpan | null = null;

  get span(): TimeSpan | null {
    return this.current;
  }

  // Zooms to the span between `a` and `b`, in either order; false when it is too short.
  zoomTo(a: number, b: number): boolean {
    const start = Math.min(a, b);
    const end = Math.max(a, b);
    if (!Number.isFinite(start) || !Number.isFinite(end) || end - start < MIN_ZOOM_MS) return false;
    this.current = { start, end };
    return true;
  }

  reset(): void {
    this.current = null;
  }
}

// What the plot shows: the zoomed span, else the window up to `end`.
export function shownSpan(zoom: TimeSpan | null, end: number, windowMs: number): TimeSpan {
  return zoom ?? { start: end - windowMs, end };
}
