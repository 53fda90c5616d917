// Typed calls to the backend: each command name is written here once. Every call rejects with
// the backend's error text (a string), which `failureText` shows verbatim.

export interface Port {
  readonly path: string;
  readonly label: string;
  // The USB serial number, where the device reports one.
  readonly serial?: string;
}

export type BluetoothState = "on" | "off" | "unavailable";

export type SerialEventKind = "line" | "error" | "closed";

export interface SerialEvent {
  readonly connection: number;
  readonly kind: SerialEventKind;
  readonly line: string;
}

// The commands and events the backend offers. bridge-names.json declares them once for both
// sides; a test holds these lists, and the backend's own, against it.
export const BACKEND_COMMANDS = [
  "list_ports",
  "bluetooth_state",
  "connect_serial",
  "disconnect_serial",
  "send_command",
  "start_serial_log",
  "stop_serial_log",
  "start_telemetry_log",
  "stop_telemetry_log",
  "append_telemetry_log",
  "read_cloud_session",
  "write_cloud_session",
  "clear_cloud_session",
  "list_recordings",
  "list_recording_page",
  "read_recording",
  "choose_export_file",
  "export_recording_csv",
  "rename_recording",
  "trash_recording",
  "show_recording",
  "open_recordings_folder",
  "cancel_recording_export",
  "save_file",
  "send_notification",
  "save_diagnostic_report",
  "set_page_visibility",
] as const;
export type BackendCommand = (typeof BACKEND_COMMANDS)[number];

export const BACKEND_EVENTS = [
  "serial-event",
  "serial-log-error",
  "serial-events-dropped",
  "window-closing",
  "recording-export-progress",
  "adapter-seen",
] as const;
export type BackendEvent = (typeof BACKEND_EVENTS)[number];

// One recording file as the recordings folder lists it. The times come from its first and last
// readable lines; null when those could not be read.
export interface RecordingEntry {
  readonly name: string;
  readonly size_bytes: number;
  readonly started_ms: number | null;
  readonly duration_ms: number | null;
  readonly device_uuid: string | null;
  readonly samples: number | null;
  // The interface's firmware, the name the link's hello gave the adapter, the active vehicle's
  // name when it began, and the recording it goes on from after an unplug.
  readonly firmware: string | null;
  readonly adapter: string | null;
  readonly vehicle_name: string | null;
  readonly continues: string | null;
  // The name a person gave it, kept beside the file; null when none or when it cannot be read.
  readonly label: string | null;
  readonly label_unreadable: boolean;
}

export interface RecordingPage {
  readonly recordings: readonly unknown[];
  readonly total: number;
}

// Whole lines of a recording from one byte offset: each well-formed line as its JSON object.
export interface RecordingChunk {
  readonly samples: unknown[];
  readonly next_offset: number;
  readonly size_bytes: number;
  // Lines in this chunk that were not a JSON object (or were cut short at the end of the file).
  readonly skipped: number;
  readonly done: boolean;
}

// "every_reading": a row per value update in time order; "one_row_per_second": a column per reading.
export type CsvForm = "every_reading" | "one_row_per_second";

export interface ExportResult {
  readonly rows: number;
  readonly skipped: number;
}

// The file the user chose in the save dialog: its path to show, and the single-use token the
// export names it by (the page never names a path to write to).
export interface ExportTarget {
  readonly token: string;
  readonly path: string;
}

// What a save dialog is asked for: it is titled by it.
export type ExportKind = "recording" | "trends" | "chart" | "custom-readings" | "console";

// Where a diagnostic report was saved: the same report as JSON and as a printable page.
export interface SavedReport {
  readonly json: string;
  readonly html: string;
}

export type Invoke = (command: BackendCommand, args?: Record<string, unknown>) => Promise<unknown>;

export interface Backend {
  listPorts(): Promise<Port[]>;
  // How this computer's Bluetooth stands for the picker.
  bluetoothState(): Promise<BluetoothState>;
  // `kind`: what is plugged in, "automatic" (detected), "interface" or "elm327".
  connectSerial(path: string, connection: number, kind?: string): Promise<void>;
  disconnectSerial(): Promise<void>;
  // One interface command, without its line feed.
  sendCommand(command: string): Promise<void>;
  // The full path of the new file.
  startSerialLog(): Promise<string>;
  stopSerialLog(): Promise<void>;
  startTelemetryLog(): Promise<string>;
  stopTelemetryLog(): Promise<void>;
  appendTelemetryLog(sample: unknown): Promise<void>;
  // The cloud session's one entry in the desktop secret store.
  readCloudSession(): Promise<string | null>;
  writeCloudSession(value: string): Promise<void>;
  clearCloudSession(): Promise<void>;
  // Newest first.
  listRecordings(): Promise<RecordingEntry[]>;
  // Up to `limit` of the same list from `offset` on, and how many there are: only those are read.
  listRecordingPage(offset: number, limit: number): Promise<RecordingPage>;
  readRecording(name: string, offset: number): Promise<RecordingChunk>;
  // A name kept beside the recording; an empty one gives it its own back.
  renameRecording(name: string, label: string): Promise<void>;
  // To the desktop's trash, with its label.
  trashRecording(name: string): Promise<void>;
  // The file selected in the file manager.
  showRecording(name: string): Promise<void>;
  openRecordingsFolder(): Promise<void>;
  // The desktop's save dialog, headed by what is exported; null when the user cancels.
  chooseExportFile(suggestedName: string, kind: ExportKind): Promise<ExportTarget | null>;
  // The files of one drive, in order, as one CSV, to the file the dialog gave `token` for.
  exportRecordingCsv(names: readonly string[], token: string, form: CsvForm): Promise<ExportResult>;
  // The running export then fails with "Export cancelled".
  cancelRecordingExport(): Promise<void>;
  // The file the save dialog gave `token` for: the text as it is, or the bytes it holds in base64.
  saveFile(token: string, text: string, encoding: "utf8" | "base64"): Promise<void>;
  // A desktop notification; rejects with a text saying why when the desktop has none to offer.
  sendNotification(title: string, body: string): Promise<void>;
  saveDiagnosticReport(report: unknown, html: string): Promise<SavedReport>;
  // The page's visibility: a hidden page is handed its events less often.
  setPageVisibility(state: "visible" | "hidden"): Promise<void>;
}

export function createBackend(invoke: Invoke): Backend {
  const nothing = async (command: BackendCommand, args?: Record<string, unknown>): Promise<void> => {
    await invoke(command, args);
  };
  return {
    listPorts: async () => (await invoke("list_ports")) as Port[],
    bluetoothState: async () => (await invoke("bluetooth_state")) as BluetoothState,
    connectSerial: (path, connection, kind) =>
      nothing("connect_serial", kind === undefined ? { path, connection } : { path, connection, kind }),
    disconnectSerial: () => nothing("disconnect_serial"),
    sendCommand: (command) => nothing("send_command", { command }),
    startSerialLog: async () => String(await invoke("start_serial_log")),
    stopSerialLog: () => nothing("stop_serial_log"),
    startTelemetryLog: async () => String(await invoke("start_telemetry_log")),
    stopTelemetryLog: () => nothing("stop_telemetry_log"),
    appendTelemetryLog: (sample) => nothing("append_telemetry_log", { sample }),
    readCloudSession: async () => {
      const value = await invoke("read_cloud_session");
      return typeof value === "string" ? value : null;
    },
    writeCloudSession: (value) => nothing("write_cloud_session", { value }),
    clearCloudSession: () => nothing("clear_cloud_session"),
    listRecordings: async () => (await invoke("list_recordings")) as RecordingEntry[],
    listRecordingPage: async (offset, limit) =>
      (await invoke("list_recording_page", { offset, limit })) as RecordingPage,
    readRecording: async (name, offset) => (await invoke("read_recording", { name, offset })) as RecordingChunk,
    renameRecording: (name, label) => nothing("rename_recording", { name, label }),
    trashRecording: (name) => nothing("trash_recording", { name }),
    showRecording: (name) => nothing("show_recording", { name }),
    openRecordingsFolder: () => nothing("open_recordings_folder"),
    chooseExportFile: async (suggestedName, kind) => {
      const chosen = (await invoke("choose_export_file", {
        suggested_name: suggestedName,
        kind,
      })) as ExportTarget | null;
      return typeof chosen?.token === "string" && typeof chosen.path === "string" ? chosen : null;
    },
    exportRecordingCsv: async (names, token, form) =>
      (await invoke("export_recording_csv", { names, token, form })) as ExportResult,
    cancelRecordingExport: () => nothing("cancel_recording_export"),
    saveFile: (token, text, encoding) => nothing("save_file", { token, text, encoding }),
    sendNotification: (title, body) => nothing("send_notification", { title, body }),
    saveDiagnosticReport: async (report, html) =>
      (await invoke("save_diagnostic_report", { report, html })) as SavedReport,
    setPageVisibility: (state) => nothing("set_page_visibility", { state }),
  };
}

export function isSerialEvent(payload: unknown): payload is SerialEvent {
  if (typeof payload !== "object" || payload === null) return false;
  const e = payload as Record<string, unknown>;
  return (
    typeof e.connection === "number" &&
    (e.kind === "line" || e.kind === "error" || e.kind === "closed") &&
    typeof e.line === "string"
  );
}
