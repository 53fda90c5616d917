import { describe, expect, it } from "vitest";
import { ConsoleView, type ConsoleOutput } from "../../inspect/console-view";

// A console 400 px high whose content grows by 1000 px with the next lines.
function output(distanceFromBottom: number): ConsoleOutput {
  const box = { textContent: "old" as string | null, scrollHeight: 2000, clientHeight: 400, scrollTop: 0 };
  box.scrollTop = box.scrollHeight - box.clientHeight - distanceFromBottom;
  return {
    get textContent() {
      return box.textContent;
    },
    set textContent(text) {
      box.textContent = text;
      box.scrollHeight = 3000;
    },
    get scrollHeight() {
      return box.scrollHeight;
    },
    clientHeight: box.clientHeight,
    get scrollTop() {
      return box.scrollTop;
    },
    set scrollTop(top) {
      box.scrollTop = top;
    },
  };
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
});
