// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { ConsoleView, droppedFromTop } from "../../inspect/console-view";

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
    new ConsoleView(out, { textContent: "" }).render(["a", "b"]);
    expect(out.textContent).toBe("a\nb");
    expect(out.scrollTop).toBe(scrollTop);
  });

  it("holds the text while frozen and catches up after resuming", () => {
    const out = output(0);
    const button = { textContent: "Freeze view" as string | null };
    const view = new ConsoleView(out, button);
    view.toggleFreeze();
    expect(button.textContent).toBe("Resume view");
    view.render(["new"]);
    expect(out.textContent).toBe("old");
    view.clear();
    view.render(["newer"]);
    expect(out.textContent).toBe("");
    view.toggleFreeze();
    expect(button.textContent).toBe("Freeze view");
    view.render(["newer"]);
    expect(out.textContent).toBe("newer");
  });

  it("keeps its text equal to the lines joined as the ring moves on", () => {
    const out = output(0);
    const view = new ConsoleView(out, { textContent: "" });
    const ring: string[] = [];
    for (let n = 0; n < 40; n += 1) {
      for (let k = 0; k < (n % 4) + 1; k += 1) ring.push(n % 7 === 0 ? "same" : `line ${n}.${k}`);
      while (ring.length > 10) ring.shift();
      view.render(ring);
      expect(out.textContent).toBe(ring.join("\n"));
      expect(out.childElementCount).toBe(ring.length);
    }
    view.render([]);
    expect(out.textContent).toBe("");
  });
});

describe("droppedFromTop", () => {
  it.each([
    [[], ["a"], 0],
    [["a", "b"], ["a", "b", "c"], 0],
    [["a", "b", "c"], ["b", "c", "d"], 1],
    [["a", "b", "c"], ["d", "e", "f"], 3],
    [["x", "x", "y"], ["x", "y", "z"], 1],
    [["a", "b"], ["a"], 2],
  ] as [string[], string[], number][])("%j then %j drops %j", (shown, next, drop) => {
    expect(droppedFromTop(shown, next)).toBe(drop);
  });
});
