// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { ConsoleView, LINES_PER_BLOCK } from "../../inspect/console-view";
import { ConsoleRing } from "../../protocol/console-ring";

// The console's rows, one per line shown, whatever blocks hold them.
const rowsOf = (out: HTMLElement): Element[] => [...out.querySelectorAll(":scope > div > div")];

function ringOf(...lines: string[]): ConsoleRing {
  const ring = new ConsoleRing();
  for (const line of lines) ring.push(line);
  return ring;
}

// A console 400 px high whose content grows by 1000 px with the next lines.
function output(distanceFromBottom: number): HTMLElement {
  const box = document.createElement("pre");
  box.textContent = "old";
  let height = 2000;
  let top = height - 400 - distanceFromBottom;
  Object.defineProperty(box, "clientHeight", { value: 400 });
  Object.defineProperty(box, "scrollHeight", { get: () => height });
  Object.defineProperty(box, "scrollTop", {
    get: () => top,
    set: (value: number) => (top = value),
  });
  // New lines make the content taller at once, as layout would for the scroll that follows.
  const append = box.append.bind(box);
  box.append = (...nodes) => {
    height = 3000;
    append(...nodes);
  };
  return box;
}

describe("serial console", () => {
  const pinning: [number, number][] = [
    [0, 3000],
    [49, 3000],
    [50, 1550],
    [600, 1000],
  ];
  it.each(pinning)("%i px from the bottom scrolls to %i", (distance, scrollTop) => {
    const out = output(distance);
    new ConsoleView(out, { textContent: "" }).render(ringOf("a", "b"));
    expect(out.textContent).toBe("a\nb");
    expect(out.scrollTop).toBe(scrollTop);
  });

  it("holds the text while frozen and catches up after resuming", () => {
    const out = output(0);
    const button = { textContent: "Freeze view" as string | null };
    const view = new ConsoleView(out, button);
    view.toggleFreeze();
    expect(button.textContent).toBe("Resume view");
    view.render(ringOf("new"));
    expect(out.textContent).toBe("old");
    view.clear();
    view.render(ringOf("newer"));
    expect(out.textContent).toBe("");
    view.toggleFreeze();
    expect(button.textContent).toBe("Freeze view");
    view.render(ringOf("newer"));
    expect(out.textContent).toBe("newer");
  });

  it("keeps its text equal to the lines joined as the ring moves on", () => {
    const out = output(0);
    const view = new ConsoleView(out, { textContent: "" });
    const ring = new ConsoleRing(10);
    for (let n = 0; n < 40; n += 1) {
      for (let k = 0; k < (n % 4) + 1; k += 1) ring.push(n % 7 === 0 ? "same" : `line ${n}.${k}`);
      view.render(ring);
      expect(out.textContent).toBe(ring.lines().join("\n"));
      expect(rowsOf(out)).toHaveLength(ring.size);
      // Blocks of at most LINES_PER_BLOCK lines, the first and the last of them partly filled.
      expect(out.childElementCount).toBeLessThanOrEqual(Math.ceil(ring.size / LINES_PER_BLOCK) + 1);
    }
    ring.clear();
    view.render(ring);
    expect(out.textContent).toBe("");
  });
});

describe("console rows", () => {
  // Lines pushed between renders into a ring of 5: the rows of lines still held stay the same
  // elements, new lines are appended, and no more rows than the ring holds remain.
  it.each([[[1, 1, 1, 1, 1, 1, 1]], [[2, 3, 4]], [[4, 0, 5, 6]], [[12, 1]]])("after pushes of %j", (pushes) => {
    const out = output(0);
    const view = new ConsoleView(out, { textContent: "" });
    const ring = new ConsoleRing(5);
    let n = 0;
    for (const count of pushes) {
      const before = new Map(rowsOf(out).map((row) => [row.textContent?.replace("\n", ""), row]));
      for (let k = 0; k < count; k += 1) ring.push(`line ${n++}`);
      view.render(ring);
      expect(out.textContent).toBe(ring.lines().join("\n"));
      expect(rowsOf(out)).toHaveLength(ring.size);
      for (const row of rowsOf(out)) {
        const old = before.get(row.textContent?.replace("\n", ""));
        if (old) expect(row).toBe(old);
      }
      const kept = rowsOf(out).filter((row) => before.get(row.textContent?.replace("\n", "")) === row).length;
      expect(kept).toBe(Math.max(0, Math.min(before.size, ring.size - count)));
    }
  });
});
