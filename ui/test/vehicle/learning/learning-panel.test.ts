// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { createLearningPanel, type LearningPanel } from "../../../vehicle/learning/learning-panel";
import type { VehicleProfile } from "../../../vehicle/profile";
import { ecu, metric, profile } from "../fixtures";
import { obd, session, supported, value } from "./messages";
import { ModelHarness } from "./model-harness";

// Deadline for conditions that settle after promises, generous for a loaded machine.
const SETTLE = { timeout: 10000 };

const A = profile({
  id: "p-a",
  ecus: [
    ecu({ supported: [1, 12, 13], observed: [12, 13], metrics: [metric({ pid: 12 })] }),
    ecu({ id: 0x7e9, supported: [12], observed: [], metrics: [] }),
  ],
});

let h: ModelHarness;
let panel: LearningPanel;

const $ = <T extends HTMLElement = HTMLElement>(selector: string): T => {
  const found = document.querySelector<T>(selector);
  if (!found) throw new Error(`no ${selector}`);
  return found;
};
const text = (selector: string) => $(selector).textContent ?? "";
const rowTexts = () =>
  [...document.querySelectorAll<HTMLTableRowElement>("#learning-rows tr")].map((tr) =>
    [...tr.cells].map((td) => td.textContent),
  );
const verifyButton = (id: string) => $<HTMLButtonElement>(`[data-verify="${id}"]`);
const stageButtons = () => [...document.querySelectorAll<HTMLButtonElement>("#learning-stages button")];

function start(active: VehicleProfile | null = A): void {
  document.body.innerHTML = '<section id="vehicle"><div class="existing"></div></section>';
  const deps = new ModelHarness();
  deps.active = active;
  h = deps;
  panel = createLearningPanel({ ...deps.hooks(), container: $("#vehicle") });
}

async function scan(): Promise<void> {
  $("#learning-scan").click();
  await expect.poll(() => h.sent, SETTLE).toEqual(["START"]);
}

beforeEach(() => start());

describe("texts that follow the state", () => {
  it("asks for a vehicle only while none is chosen", () => {
    start(null);
    expect(text(".learning-lead")).toBe("Select a saved vehicle above. Progress belongs to that vehicle and ECU.");
  });

  it.each([
    [
      "the window ends",
      "expired",
      "The 60-second window ended. Learning continues across scans: collect more readings when ready.",
    ],
    ["the link drops", "drop", "0 of 4 observed or advertised ECU/PIDs verified · progress saved per vehicle"],
  ])("no longer says it collects once %s", async (_, how, shown) => {
    await scan();
    expect(text("#learning-message")).toBe("Collecting another 60-second window. Learning continues across scans.");
    if (how === "expired") panel.packet({ v: 1, type: "session", state: "expired" });
    else h.link = false;
    panel.render();
    expect(text("#learning-message")).toBe(shown);
  });
});

describe("panel content", () => {
  it("is appended at the end of its container with every element of the panel", () => {
    const section = $("#vehicle");
    expect(section.lastElementChild?.className).toBe("card learning-panel");
    expect(section.firstElementChild?.className).toBe("existing");
    expect(text(".learning-panel h2")).toBe("Guided PID learning");
    expect(text(".learning-lead")).toBe("Learning for Jaguar XF. Progress belongs to this vehicle and ECU.");
    expect($("#learning-scan").className).toBe("button primary");
    expect(text("#learning-scan")).toBe("Collect more readings");
    expect(text('label[for="learning-search"]')).toBe("Search learned PIDs");
    expect($<HTMLInputElement>("#learning-search").placeholder).toBe("Filter PID, ECU or signal");
    expect(text("#learning-widgets")).toBe("Enable decoded widgets");
    expect(text(".learning-note")).toBe(
      "✓ Advertised → ✓ Responding → ✓ Decoded → ✓ Verified by you. No reply means not confirmed. Raw responses require a documented decoder; discovery cannot infer their meaning.",
    );
    expect([...document.querySelectorAll(".learning-table-wrap th")].map((th) => th.textContent)).toEqual([
      "ECU / PID",
      "Signal / observed range",
      "Evidence checklist",
      "Guided check",
    ]);
    expect($(".learning-table-wrap #learning-rows").tagName).toBe("TBODY");
  });

  it("shows the profile's rows sorted, with ranges, checklists and Verify states", () => {
    expect(rowTexts()).toEqual([
      [
        "7E8 / 01",
        "PID 01No decoded value",
        "✓ Supported○ No reply confirmed○ Not decoded○ Not verified",
        "Verify reading",
      ],
      [
        "7E8 / 0C",
        "Engine speed780–820 rpm · 3 samples",
        "✓ Supported✓ Responding✓ Decoded○ Not verified",
        "Verify reading",
      ],
      [
        "7E8 / 0D",
        "PID 0DNo decoded value",
        "✓ Supported✓ Responding○ Decoder required○ Not verified",
        "Verify reading",
      ],
      [
        "7E9 / 0C",
        "PID 0CNo decoded value",
        "✓ Supported○ No reply confirmed○ Not decoded○ Not verified",
        "Verify reading",
      ],
    ]);
    // Advertised-only and raw-only rows cannot be verified.
    expect(verifyButton("2024:1").disabled).toBe(true);
    expect(verifyButton("2024:13").disabled).toBe(true);
    expect(verifyButton("2024:12").disabled).toBe(false);
    verifyButton("2024:12").focus();
    verifyButton("2024:12").click();
    // It stays a button the driver can press again (to undo), with the focus on it.
    expect([verifyButton("2024:12").disabled, verifyButton("2024:12").getAttribute("aria-pressed")]).toEqual([
      false,
      "true",
    ]);
    expect(document.activeElement).toBe(verifyButton("2024:12"));
    expect(text('[data-verify="2024:12"]')).toBe("✓ Verified");
    expect(rowTexts()[1]?.[2]).toBe("✓ Supported✓ Responding✓ Decoded✓ Verified");
    expect(text("#learning-message")).toBe(
      "1 of 4 observed or advertised ECU/PIDs verified · progress saved per vehicle",
    );
    verifyButton("2024:12").click();
    expect([text('[data-verify="2024:12"]'), rowTexts()[1]?.[2], document.activeElement]).toEqual([
      "Verify reading",
      "✓ Supported✓ Responding✓ Decoded○ Not verified",
      verifyButton("2024:12"),
    ]);
    expect(text("#learning-message")).toBe(
      "0 of 4 observed or advertised ECU/PIDs verified · progress saved per vehicle",
    );
  });

  it("draws the stage row, the guide line and the button states", () => {
    expect(stageButtons().map((b) => [b.textContent, b.className, b.getAttribute("aria-pressed"), b.disabled])).toEqual(
      [
        ["1. Ignition on", "button primary", "true", false],
        ["2. Engine idle", "button secondary", "false", false],
        ["3. Warming up", "button secondary", "false", false],
        ["4. Review signals", "button secondary", "false", false],
      ],
    );
    expect(text("#learning-guide")).toBe(
      "Keep the vehicle parked, ignition on. Collect supported PID lists and initial replies.",
    );
    stageButtons()[2]!.click();
    expect(stageButtons().map((b) => b.getAttribute("aria-pressed"))).toEqual(["false", "false", "true", "false"]);
    expect(text("#learning-guide")).toContain("Observe temperature changes during normal warm-up.");
    expect(h.stored("p-a")).toMatchObject({ stage: 2 });
  });

  const states: [string, () => void, boolean, boolean][] = [
    ["no profile", () => (h.active = null), true, true],
    ["disconnected", () => (h.link = false), true, false],
    ["a discovery running", () => (h.discovering = true), true, false],
    ["a recording running", () => (h.recordingNow = true), true, false],
    ["ready", () => {}, false, false],
  ];
  it.each(states)("with %s: scan and widgets disabled as expected", (_, setUp, scanOff, widgetsOff) => {
    setUp();
    panel.render();
    expect($<HTMLButtonElement>("#learning-scan").disabled).toBe(scanOff);
    expect($<HTMLButtonElement>("#learning-widgets").disabled).toBe(widgetsOff);
    expect(stageButtons().every((b) => b.disabled)).toBe(widgetsOff);
  });

  it("without a profile asks for one and shows the empty row", () => {
    start(null);
    expect(text("#learning-message")).toBe("Save or select a vehicle profile to begin.");
    expect(rowTexts()).toEqual([["No matching evidence yet. Collect readings with the selected vehicle connected."]]);
    expect($("#learning-rows td").getAttribute("colspan")).toBe("4");
  });
});

describe("the filter", () => {
  const cases: [string, string[]][] = [
    ["7e8", ["7E8 / 01", "7E8 / 0C", "7E8 / 0D"]],
    ["0c", ["7E8 / 0C", "7E9 / 0C"]],
    ["ENGINE", ["7E8 / 0C"]],
    ["7ea", ["No matching evidence yet. Collect readings with the selected vehicle connected."]],
  ];
  it.each(cases)("%j", (filter, expected) => {
    const search = $<HTMLInputElement>("#learning-search");
    search.value = filter;
    search.dispatchEvent(new Event("input"));
    expect(rowTexts().map((cells) => cells[0])).toEqual(expected);
  });
});

describe("reading names", () => {
  it("names a reading the catalogue knows by its name there, whatever the device or profile called it", async () => {
    start(
      profile({
        id: "p-n",
        ecus: [ecu({ supported: [12], observed: [12], metrics: [metric({ pid: 12, name: "RPM" })] })],
      }),
    );
    await scan();
    panel.packet(value(0x7e8, 13, 42, "speed", "Road speed", "km/h"));
    panel.packet(value(0x7e8, 5, 90, "maker_coolant", "Water temperature"));
    panel.render();
    const names = () => [...document.querySelectorAll("#learning-rows .learning-name")].map((e) => e.textContent);
    expect(names()).toEqual(["Water temperature", "Engine speed", "Vehicle speed"]);
    const search = $<HTMLInputElement>("#learning-search");
    search.value = "vehicle speed";
    search.dispatchEvent(new Event("input"));
    expect(names()).toEqual(["Vehicle speed"]);
  });
});

describe("scans from the panel", () => {
  it("grows rows from a scan and keeps the body when nothing changed", async () => {
    await scan();
    expect(text("#learning-message")).toBe("Collecting another 60-second window. Learning continues across scans.");
    panel.packet(supported(0x7e8, 0, 0x00000100)); // PID 24
    panel.packet(obd(0x7e8, 24));
    panel.packet(value(0x7e8, 13, 42, "speed", "Vehicle speed", "km/h"));
    panel.packet(session("expired"));
    panel.packet(value(0x7e8, 13, 99, "speed", "Vehicle speed", "km/h"));
    panel.render();
    const body = $("#learning-rows");
    const row = body.querySelector('tr[data-row="2024:24"]');
    expect(row?.textContent).toContain("✓ Responding");
    expect(body.querySelector('tr[data-row="2024:13"]')?.textContent).toContain("42 km/h · 1 sample");
    panel.render();
    expect(body.querySelector('tr[data-row="2024:24"]')).toBe(row);
  });

  it("keeps a row's Verify button while new readings redraw its range", async () => {
    await scan();
    panel.packet(value(0x7e8, 5, 80));
    panel.render();
    const verify = verifyButton("2024:5");
    const range = $('tr[data-row="2024:5"] .learning-range');
    panel.packet(value(0x7e8, 5, 81));
    panel.render();
    expect(verifyButton("2024:5")).toBe(verify);
    expect(verify.disabled).toBe(false);
    expect($('tr[data-row="2024:5"] .learning-range')).not.toBe(range);
    expect(text('tr[data-row="2024:5"] .learning-range')).toBe("80–81 °C · 2 samples");
  });

  it("shows a failed START as the backend's text", async () => {
    h.sendFailure = "Serial write failed: Input/output error";
    $("#learning-scan").click();
    await expect.poll(() => text("#learning-message"), SETTLE).toBe("Serial write failed: Input/output error");
  });

  it("enables the profile's metric keys first, then decoded row keys, each once", async () => {
    await scan();
    panel.packet(value(0x7e9, 5, 90, "coolant"));
    panel.packet(value(0x7e9, 6, 1, "rpm"));
    $("#learning-widgets").click();
    expect(h.enabled).toEqual([["rpm", "coolant"]]);
    expect(text("#learning-message")).toBe("Enabled dashboard widgets with documented decoded readings.");
  });
});

describe("text from the device or a profile", () => {
  it("reaches the screen as text, never as markup", async () => {
    start(
      profile({
        id: "p-x",
        ecus: [
          ecu({ metrics: [metric({ key: "maker_rpm", name: '<img src=x onerror="alert(1)">', unit: "<b>u</b>" })] }),
        ],
      }),
    );
    await scan();
    panel.packet(value(0x7e8, 5, 1, "k", "Temp & <i>pressure</i>", "'\"°C"));
    panel.render();
    const body = $("#learning-rows");
    expect(body.querySelector("img, b, i")).toBeNull();
    expect(body.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(body.textContent).toContain("780–820 <b>u</b> · 3 samples");
    expect(body.textContent).toContain("Temp & <i>pressure</i>");
    expect(body.textContent).toContain("1 '\"°C · 1 sample");
  });
});

describe("hide and unload", () => {
  const events: [string, () => void][] = [
    [
      "the content is hidden",
      () => {
        Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      },
    ],
    ["the page is hidden", () => window.dispatchEvent(new Event("pagehide"))],
    ["the page unloads", () => window.dispatchEvent(new Event("beforeunload"))],
  ];
  it.each(events)("saves pending evidence when %s", async (_, fire) => {
    panel.render();
    await scan();
    panel.packet(obd(0x7e9, 7));
    panel.render(); // writes at once: no save in the last 2 s
    panel.packet(obd(0x7e9, 8));
    panel.render(); // within 2 s: held back
    expect(JSON.stringify(h.stored("p-a"))).not.toContain('"pid":8');
    fire();
    expect(JSON.stringify(h.stored("p-a"))).toContain('"pid":8');
    Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
  });
});

describe("while its view is hidden", () => {
  it("keeps learning and saving but draws nothing until shown", async () => {
    await scan();
    $("#vehicle").hidden = true;
    panel.packet(obd(0x7e9, 9));
    panel.render();
    expect(document.querySelector('tr[data-row="2025:9"]')).toBeNull();
    expect(JSON.stringify(h.stored("p-a"))).toContain('"pid":9');
    $("#vehicle").hidden = false;
    panel.render();
    expect(document.querySelector('tr[data-row="2025:9"]')).not.toBeNull();
  });
});
