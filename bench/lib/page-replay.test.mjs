// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RECORD_PAGE, replayPage } from "./page-replay.mjs";

const PAGE = `<main id="view" class="shown"><h2 id="title">Console</h2><ol id="log">${[1, 2, 3, 4]
  .map((n) => `<li id="row${n}">line ${n}</li>`)
  .join("")}</ol><p id="status">4 lines</p></main>`;
const STEP_MS = 100;

// Records the page while `changes` are made to it, one every STEP_MS: what the page shows at the
// end, and the recording.
async function record(changes) {
  document.body.innerHTML = PAGE;
  new Function(RECORD_PAGE)();
  for (const change of changes) {
    await vi.advanceTimersByTimeAsync(STEP_MS);
    change(document);
  }
  await vi.advanceTimersByTimeAsync(STEP_MS);
  const recording = window.__replayRecording();
  return { shown: document.body.innerHTML, recording };
}

// Loads the replay page's recording and runs its script in this document, up to just before it
// starts over.
async function replay(recording, keep) {
  const said = vi.spyOn(console, "log").mockImplementation(() => {});
  const page = new DOMParser().parseFromString(replayPage(recording), "text/html");
  const [data, script] = page.querySelectorAll("script");
  document.head.innerHTML = "";
  document.body.innerHTML = "";
  const holder = document.createElement("script");
  holder.type = "application/json";
  holder.id = "recording";
  holder.textContent = data.textContent;
  document.body.append(holder);
  new Function(script.textContent)();
  const kept = keep ? document.querySelector(keep) : null;
  await vi.advanceTimersByTimeAsync(JSON.parse(recording).duration - 1);
  return { shown: document.body.innerHTML, kept, said: said.mock.calls.map(([text]) => text) };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the page's replay", () => {
  const cases = [
    [
      "rows added at the end and removed from the top, as the console keeps its last lines",
      [
        (d) => d.getElementById("log").append(Object.assign(d.createElement("li"), { textContent: "line 5" })),
        (d) => d.getElementById("row1").remove(),
        (d) => d.getElementById("log").append(Object.assign(d.createElement("li"), { textContent: "line 6" })),
        (d) => d.getElementById("row2").remove(),
      ],
      "#row3",
    ],
    // happy-dom's records name no siblings, so only places at the end are checked here; the bench
    // checks every place in the real web view, where the replay's first round is to end as the
    // page did.
    ["a row moved to the end", [(d) => d.getElementById("log").append(d.getElementById("row1"))], "#row4"],
    [
      "texts rewritten and changed in place, attributes set and removed",
      [
        (d) => {
          d.getElementById("status").textContent = "5 lines";
        },
        (d) => {
          d.getElementById("title").firstChild.data = "Serial console";
        },
        (d) => d.getElementById("view").setAttribute("class", "shown paused"),
        (d) => d.getElementById("view").removeAttribute("class"),
      ],
      "#log",
    ],
    [
      "a subtree added and then changed inside",
      [
        (d) => {
          const row = d.createElement("li");
          row.innerHTML = '<b class="ecu">7E8</b> <span>41 0C 1A F8</span>';
          d.getElementById("log").append(row);
        },
        (d) => {
          d.querySelector(".ecu").textContent = "7E9";
        },
        (d) => d.querySelector(".ecu").setAttribute("title", "second ECU"),
      ],
      "#row1",
    ],
  ];

  it.each(cases)("ends as the page did: %s, leaving what stayed in place", async (_, changes, stays) => {
    const { shown, recording } = await record(changes);
    expect(JSON.parse(recording).unplaced).toBe(0);
    const replayed = await replay(recording, stays);
    expect(replayed.shown).toBe(shown);
    expect(replayed.said).toEqual(["replay ends as the page did"]);
    // The replay changes the nodes the page changed; the others are the same nodes throughout.
    expect(replayed.kept?.isConnected).toBe(true);
  });

  it("counts a subtree the parser would build otherwise", async () => {
    const { recording } = await record([
      (d) => {
        const row = d.createElement("li");
        row.append("line ", "7");
        d.getElementById("log").append(row);
      },
    ]);
    expect(JSON.parse(recording).unplaced).toBe(1);
  });
});
