import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { BACKEND_COMMANDS, BACKEND_EVENTS, type Backend, createBackend } from "../../kit/backend";

const declared = JSON.parse(readFileSync(new URL("../../../bridge-names.json", import.meta.url), "utf8")) as {
  commands: string[];
  events: string[];
};
const sorted = (names: readonly string[]) => [...names].sort();

// Every method of the backend, called once with arguments of the right shape.
const everyCall: { [K in keyof Backend]: (backend: Backend) => Promise<unknown> } = {
  listPorts: (b) => b.listPorts(),
  bluetoothState: (b) => b.bluetoothState(),
  connectSerial: (b) => b.connectSerial("/dev/ttyUSB0", 1),
  disconnectSerial: (b) => b.disconnectSerial(),
  sendCommand: (b) => b.sendCommand("PING"),
  startSerialLog: (b) => b.startSerialLog(),
  stopSerialLog: (b) => b.stopSerialLog(),
  startTelemetryLog: (b) => b.startTelemetryLog(),
  stopTelemetryLog: (b) => b.stopTelemetryLog(),
  appendTelemetryLog: (b) => b.appendTelemetryLog({}),
  readCloudSession: (b) => b.readCloudSession(),
  writeCloudSession: (b) => b.writeCloudSession("{}"),
  clearCloudSession: (b) => b.clearCloudSession(),
  listRecordings: (b) => b.listRecordings(),
  listRecordingPage: (b) => b.listRecordingPage(0, 50),
  readRecording: (b) => b.readRecording("zelk-obd-1.ndjson", 0),
  chooseExportFile: (b) => b.chooseExportFile("zelk-obd-1.csv", "recording"),
  exportRecordingCsv: (b) =>
    b.exportRecordingCsv(["zelk-obd-1.ndjson"], "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "every_reading"),
  cancelRecordingExport: (b) => b.cancelRecordingExport(),
  renameRecording: (b) => b.renameRecording("zelk-obd-1.ndjson", "Sunday drive"),
  trashRecording: (b) => b.trashRecording("zelk-obd-1.ndjson"),
  showRecording: (b) => b.showRecording("zelk-obd-1.ndjson"),
  openRecordingsFolder: (b) => b.openRecordingsFolder(),
  saveFile: (b) => b.saveFile("0f1e2d3c4b5a69788796a5b4c3d2e1f0", "PING\n", "utf8"),
  sendNotification: (b) => b.sendNotification("Engine speed above 600 rpm", "Now 812 rpm."),
  saveDiagnosticReport: (b) => b.saveDiagnosticReport({}, "<!doctype html>"),
  setPageVisibility: (b) => b.setPageVisibility("hidden"),
};

describe("the names the page and the backend share", () => {
  it("lists exactly the declared commands, each once", () => {
    expect(sorted(BACKEND_COMMANDS)).toEqual(sorted(declared.commands));
    expect(new Set(BACKEND_COMMANDS).size).toBe(BACKEND_COMMANDS.length);
  });

  it("lists exactly the declared events, each once", () => {
    expect(sorted(BACKEND_EVENTS)).toEqual(sorted(declared.events));
    expect(new Set(BACKEND_EVENTS).size).toBe(BACKEND_EVENTS.length);
  });

  it("reaches every declared command through the backend object", async () => {
    const called: string[] = [];
    const backend = createBackend(async (command) => {
      called.push(command);
      return command === "list_ports" ? [] : null;
    });
    for (const call of Object.values(everyCall)) await call(backend);
    expect(sorted(called)).toEqual(sorted(declared.commands));
  });
});
