// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { ENGINE_RUNNING } from "../../diagnostics/clear-rules";
import { LIVE_DATA_ONLY } from "../../diagnostics/index";
import { button, deviceLine, type Harness, text } from "../shell/harness";
import { confirmClear, openDiagnostics, SETTLE } from "./diagnostics-harness";

let h: Harness;

const line = (fields: Record<string, unknown>) => h.shell.takeLinkLine(deviceLine(fields));
function elmHello(): void {
  line({ type: "hello", device: "ELM327 v1.5", firmware: "1.5", link: "elm327" });
  h.shell.renderAll();
}
const rpm = (value: number) =>
  line({
    type: "value",
    ts_ms: 0,
    ecu: 0x7e8,
    pid: 12,
    key: "rpm",
    name: "Engine speed",
    unit: "rpm",
    value,
    min: 0,
    max: 16383.75,
  });
const sent = () => h.host.commands("send_command").map((args) => args.command);
const notice = () => ({ text: text("notice"), error: document.getElementById("notice")!.classList.contains("error") });
const end = (request: string, dropped = 0) => line({ type: "diag_end", request, dropped });

function readVehicle(): void {
  button("diag-read").click();
  line({ type: "monitors", ecu: 0x7e8, pid: 1, data: "83076504" });
  line({ type: "codes", ecu: 0x7e8, service: 3, codes: ["P0301", "P0420"] });
  line({ type: "codes", ecu: 0x7e8, service: 7, codes: ["P0171"] });
  line({ type: "codes", ecu: 0x7e8, service: 10, codes: ["P0420"] });
  line({ type: "vehicle_info", ecu: 0x7e8, vin: "1M8GDM9AXKP042788" });
  end("read", 1);
  h.shell.renderAll();
}

beforeEach(() => {
  h = openDiagnostics();
});

describe("the Diagnostics view", () => {
  it("with the interface's own firmware says it reads live data only and sends nothing", () => {
    line({ type: "hello", device: "Lomex OBD-II Interface", firmware: "2.3.1" });
    h.shell.renderAll();
    expect(text("diag-status")).toBe(LIVE_DATA_ONLY);
    expect(button("diag-read").disabled).toBe(true);
    button("diag-read").click();
    button("diag-clear").click();
    expect(sent()).toEqual([]);
  });

  it("reads the vehicle and shows the lamp, the codes per list and the VIN with its check", async () => {
    elmHello();
    readVehicle();
    await vi.waitFor(() => expect(sent()).toEqual(["DIAG READ"]), SETTLE);
    expect(text("diag-status")).toMatch(/^Read at \d\d:\d\d:\d\d\. 1 reply could not be read and was left out\.$/);
    const lamp = document.querySelector(".diag-lamp .diag-big")!;
    expect([lamp.textContent, lamp.classList.contains("lamp-on")]).toEqual(["On", true]);
    const lists = [...document.querySelectorAll(".diag-codes")].map((block) => [
      block.querySelector("h4")!.textContent,
      [...block.querySelectorAll(".diag-code-id")].map((c) => c.textContent),
    ]);
    expect(lists).toEqual([
      ["Stored · 2", ["P0301", "P0420"]],
      ["Pending · 1", ["P0171"]],
      ["Permanent · 1", ["P0420"]],
    ]);
    expect(document.querySelector(".diag-code-group")!.textContent).toBe("Ignition system or misfire");
    expect(text("diag-body")).toContain("1M8GDM9AXKP042788");
    expect(text("diag-body")).toContain("Check digit valid");
  });

  it.each([
    ["the engine runs", () => rpm(812), ENGINE_RUNNING],
    [
      "a recording runs",
      () => (h.features.recording.recorder.recording = () => true),
      "Stop the recording before clearing the codes.",
    ],
    [
      "a discovery runs",
      () => (h.features.vehicle.running = () => true),
      "Wait for the discovery to finish before clearing the codes.",
    ],
  ])("refuses to clear while %s, before any confirmation", async (_, setUp, refusal) => {
    elmHello();
    readVehicle();
    setUp();
    button("diag-clear").click();
    expect(notice().text).toBe(refusal);
    expect(notice().error).toBe(true);
    expect((document.getElementById("diag-confirm") as HTMLDialogElement).open).toBe(false);
    await vi.waitFor(() => expect(sent()).toEqual(["DIAG READ"]), SETTLE);
  });

  it("sends nothing after Cancel, and refuses a confirmed clear once the engine has started", async () => {
    elmHello();
    readVehicle();
    rpm(0);
    const dialog = document.getElementById("diag-confirm") as HTMLDialogElement;
    button("diag-clear").click();
    expect(dialog.open).toBe(true);
    expect(text("diag-confirm-text")).toContain("freeze frame");
    expect(text("diag-confirm-text")).toContain("“Not complete”");
    button("diag-confirm-cancel").click();
    expect(dialog.open).toBe(false);
    button("diag-clear").click();
    rpm(790);
    button("diag-confirm-clear").click();
    expect(notice().text).toBe("Switch the engine off before clearing the codes (ignition on, engine off).");
    await vi.waitFor(() => expect(sent()).toEqual(["DIAG READ"]), SETTLE);
  });

  it("clears after the confirmation and reads the codes back at once", async () => {
    elmHello();
    readVehicle();
    rpm(0);
    await confirmClear(h);
    await vi.waitFor(() => expect(sent()).toEqual(["DIAG READ", "DIAG CLEAR", "DIAG READ"]), SETTLE);
    expect(text("diag-status")).toBe("Reading the vehicle…");
    line({ type: "monitors", ecu: 0x7e8, pid: 1, data: "00776565" });
    line({ type: "codes", ecu: 0x7e8, service: 3, codes: [] });
    line({ type: "codes", ecu: 0x7e8, service: 7, codes: [] });
    line({ type: "codes", ecu: 0x7e8, service: 10, codes: ["P0420"] });
    end("read");
    h.shell.renderAll();
    expect(text("diag-status")).toMatch(/^Codes cleared at \d\d:\d\d:\d\d\.$/);
    const counts = [...document.querySelectorAll(".diag-codes h4")].map((t) => t.textContent);
    expect(counts).toEqual(["Stored · 0", "Pending · 0", "Permanent · 1"]);
    // The lamp and monitors are read back too, not left as they were before the clear.
    expect(document.querySelector(".diag-lamp .diag-big")!.textContent).toBe("Off");
    expect(document.querySelector(".diag-state")!.textContent).toBe("Not complete");
  });

  it("with the engine speed unknown leaves the check to the adapter, and says why nothing was cleared", async () => {
    elmHello();
    readVehicle();
    button("diag-clear").click();
    button("diag-confirm-clear").click();
    await vi.waitFor(() => expect(sent()).toContain("DIAG CLEAR"), SETTLE);
    // The adapter read the engine speed itself and sent no Mode 04.
    rpm(805);
    end("clear");
    await vi.waitFor(() => expect(sent()).toEqual(["DIAG READ", "DIAG CLEAR", "DIAG READ"]), SETTLE);
    end("read");
    h.shell.renderAll();
    expect(text("diag-status")).toBe(ENGINE_RUNNING);
  });

  it("says so when the vehicle refuses the clear", async () => {
    elmHello();
    readVehicle();
    rpm(0);
    button("diag-clear").click();
    button("diag-confirm-clear").click();
    await vi.waitFor(() => expect(sent()).toContain("DIAG CLEAR"), SETTLE);
    line({ type: "negative", ecu: 0x7e8, service: 4, code: 0x22 });
    end("clear");
    await vi.waitFor(() => expect(sent()).toEqual(["DIAG READ", "DIAG CLEAR", "DIAG READ"]), SETTLE);
    end("read");
    h.shell.renderAll();
    expect(text("diag-status")).toMatch(/^The vehicle did not clear the codes\./);
  });

  it("saves the report it shows as JSON and as a page", async () => {
    elmHello();
    readVehicle();
    h.host.replies.set("save_diagnostic_report", { json: "/docs/r.json", html: "/docs/r.html" });
    button("diag-save").click();
    await vi.waitFor(() => expect(notice().text).toBe("Report saved: /docs/r.html"), SETTLE);
    const [args] = h.host.commands("save_diagnostic_report");
    const report = args!.report as { vin: string; ecus: { stored: { code: string }[] }[] };
    expect(report.vin).toBe("1M8GDM9AXKP042788");
    expect(report.ecus[0]!.stored.map((c) => c.code)).toEqual(["P0301", "P0420"]);
    expect(args!.html).toMatch(/^<!doctype html>/);
    // The page as a reader opens it: each list's codes under its heading.
    const page = new DOMParser().parseFromString(args!.html as string, "text/html");
    const tables = [...page.querySelectorAll("h3")]
      .filter((h) => ["Stored codes", "Pending codes", "Permanent codes"].some((t) => h.textContent?.startsWith(t)))
      .map((h) => [
        h.textContent,
        [...(h.nextElementSibling?.querySelectorAll("td.code") ?? [])].map((td) => td.textContent),
      ]);
    expect(tables).toEqual([
      ["Stored codes", ["P0301", "P0420"]],
      ["Pending codes", ["P0171"]],
      ["Permanent codes", ["P0420"]],
    ]);
  });
});

describe("what a read shows", () => {
  const lampCard = () =>
    [".diag-lamp .diag-big", ".diag-lamp .diag-line"].map((s) => document.querySelector(s)!.textContent);

  it.each([
    ["one of two ECUs has it on", "00076504", "82076504", ["On", "2 stored codes reported"]],
    ["neither has it on", "00076504", "01076504", ["Off", "1 stored code reported"]],
  ])("gives the check-engine lamp of the vehicle when %s", (_, engine, gearbox, shown) => {
    elmHello();
    button("diag-read").click();
    line({ type: "monitors", ecu: 0x7e8, pid: 1, data: engine });
    line({ type: "monitors", ecu: 0x7e9, pid: 1, data: gearbox });
    end("read");
    h.shell.renderAll();
    expect(lampCard()).toEqual(shown);
  });

  it("draws the freeze frame with the code that stored it, a known reading by the catalogue's name", () => {
    elmHello();
    button("diag-read").click();
    line({
      type: "freeze",
      ecu: 0x7e8,
      frame: 0,
      code: "P0301",
      readings: [
        { pid: 12, key: "rpm", name: "Engine RPM", unit: "rpm", value: 812 },
        { pid: 13, key: "maker_speed", name: "Road speed", unit: "km/h", value: 4 },
      ],
    });
    end("read");
    h.shell.renderAll();
    const frame = document.querySelector(".diag-freeze");
    expect(frame?.querySelector("h4")?.textContent).toBe("Freeze frame · P0301");
    expect([...(frame?.querySelectorAll("td") ?? [])].map((td) => td.textContent)).toEqual([
      "0C",
      "Engine speed",
      "812 rpm",
      "0D",
      "Road speed",
      "4 km/h",
    ]);
  });

  it.each([
    [1, "1 reply could not be read and was left out."],
    [2, "2 replies could not be read and were left out."],
  ])("counts %s unreadable replies in words", (dropped, words) => {
    elmHello();
    button("diag-read").click();
    end("read", dropped);
    h.shell.renderAll();
    expect(text("diag-status")).toMatch(new RegExp(`^Read at \\d\\d:\\d\\d:\\d\\d\\. ${words.replace(".", "\\.")}$`));
  });

  it("gives up on a read the adapter never ends, and lets the driver read again", async () => {
    vi.useFakeTimers();
    onTestFinished(() => void vi.useRealTimers());
    elmHello();
    button("diag-read").click();
    await vi.waitFor(() => expect(sent()).toEqual(["DIAG READ"]), SETTLE);
    h.shell.renderAll();
    expect([text("diag-status"), button("diag-read").disabled]).toEqual(["Reading the vehicle…", true]);
    vi.advanceTimersByTime(30_000);
    h.shell.renderAll();
    expect([text("diag-status"), button("diag-read").disabled]).toEqual([
      "The vehicle did not finish answering. Read it again.",
      false,
    ]);
  });

  it("forgets the clear's outcome when the driver reads again", async () => {
    elmHello();
    readVehicle();
    rpm(0);
    await confirmClear(h);
    await vi.waitFor(() => expect(sent()).toHaveLength(3), SETTLE);
    for (const service of [3, 7, 10]) line({ type: "codes", ecu: 0x7e8, service, codes: [] });
    end("read");
    h.shell.renderAll();
    expect(text("diag-status")).toMatch(/^Codes cleared at /);
    button("diag-read").click();
    await vi.waitFor(() => expect(sent()).toHaveLength(4), SETTLE);
    end("read");
    h.shell.renderAll();
    expect(text("diag-status")).toMatch(/^Read at \d\d:\d\d:\d\d\.$/);
  });
});

describe("the VIN a read found", () => {
  it("is offered to the vehicle setup only when it passes its checks", () => {
    const offer = () => [document.getElementById("vehicle-vin-offer")!.hidden, text("vehicle-vin")];
    h.shell.navigate("vehicle");
    expect(offer()).toEqual([true, ""]);
    elmHello();
    readVehicle();
    h.shell.navigate("vehicle");
    h.shell.renderAll();
    expect(offer()).toEqual([false, "1M8GDM9AXKP042788"]);
    h.shell.navigate("diagnostics");
    button("diag-read").click();
    line({ type: "vehicle_info", ecu: 0x7e8, vin: "1M8GDM9A1KP042788" });
    end("read");
    h.shell.navigate("vehicle");
    h.shell.renderAll();
    expect(offer()).toEqual([true, ""]);
  });
});
