// What the last diagnostic read found, per ECU, built from the adapter's diagnostic messages.
// Pure state with the time passed in; the view draws it and the report saves it.
import type { DeviceMessage } from "../protocol/messages";
import type { CodeService, DiagnosticRequest, FreezeMessage, MonitorTest } from "../protocol/diagnostic-messages";
import { type SinceClearField, sinceClearField } from "./since-clear";
import { checkVin } from "./vin";

const CLEAR_SERVICE = 0x04;
// Every ECU identifier there is.
const ECUS_MAX = 8;

export interface EcuDiagnosis {
  readonly ecu: number;
  // Bytes A-D of PID 01 and PID 41, as they came.
  pid01: string | null;
  pid41: string | null;
  // Absent: this ECU did not answer that service.
  readonly codes: Map<CodeService, readonly string[]>;
  freeze: FreezeMessage | null;
  // The counters since the codes were cleared, as the read decoded them.
  readonly sinceClear: Map<SinceClearField, number>;
  vin: string | null;
  calibrationIds: readonly string[];
  calibrationNumbers: readonly string[];
  ecuName: string | null;
  // Mode 06, by monitor ID.
  readonly monitorTests: Map<number, readonly MonitorTest[]>;
  // The answer to the last clear: cleared, or the negative response code that refused it.
  clear: "cleared" | number | null;
}

function emptyEcu(ecu: number): EcuDiagnosis {
  return {
    ecu,
    pid01: null,
    pid41: null,
    codes: new Map(),
    freeze: null,
    sinceClear: new Map(),
    vin: null,
    calibrationIds: [],
    calibrationNumbers: [],
    ecuName: null,
    monitorTests: new Map(),
    clear: null,
  };
}

export class Diagnosis {
  private readonly byEcu = new Map<number, EcuDiagnosis>();
  // The request sent and not yet ended.
  pending: DiagnosticRequest | null = null;
  // When the last read ended, or null before any.
  readAt: number | null = null;
  // Replies the adapter could not read, over the requests since the last full read.
  dropped = 0;
  // Whether the last read asked for Mode 06: only over CAN.
  monitorTestsRead = false;

  ecus(): EcuDiagnosis[] {
    return [...this.byEcu.values()].sort((a, b) => a.ecu - b.ecu);
  }

  // A read starts afresh; a clear forgets only the answers to the last one.
  begin(request: DiagnosticRequest): void {
    this.pending = request;
    if (request === "read") {
      this.byEcu.clear();
      this.dropped = 0;
      this.readAt = null;
    }
    for (const ecu of this.byEcu.values()) ecu.clear = null;
  }

  // The request will not end: the link went away or it took too long.
  abandon(): void {
    this.pending = null;
  }

  reset(): void {
    this.byEcu.clear();
    this.pending = null;
    this.readAt = null;
    this.dropped = 0;
  }

  // True when the message changed what is known.
  take(message: DeviceMessage, now: number): boolean {
    switch (message.type) {
      case "monitors":
        if (message.pid === 0x01) this.ecu(message.ecu).pid01 = message.data;
        else this.ecu(message.ecu).pid41 = message.data;
        return true;
      case "codes":
        this.ecu(message.ecu).codes.set(message.service, message.codes);
        return true;
      case "freeze":
        this.ecu(message.ecu).freeze = message;
        return true;
      case "vehicle_info": {
        const ecu = this.ecu(message.ecu);
        if (message.vin !== undefined) ecu.vin = message.vin;
        if (message.calibration_ids !== undefined) ecu.calibrationIds = message.calibration_ids;
        if (message.calibration_numbers !== undefined) ecu.calibrationNumbers = message.calibration_numbers;
        if (message.ecu_name !== undefined) ecu.ecuName = message.ecu_name;
        return true;
      }
      case "monitor_tests":
        this.ecu(message.ecu).monitorTests.set(message.mid, message.tests);
        return true;
      case "value": {
        const field = sinceClearField(message.pid);
        if (field === null || this.pending !== "read") return false;
        this.ecu(message.ecu).sinceClear.set(field, message.value);
        return true;
      }
      case "cleared":
        this.ecu(message.ecu).clear = "cleared";
        return true;
      case "negative":
        if (message.service !== CLEAR_SERVICE || this.pending !== "clear") return false;
        this.ecu(message.ecu).clear = message.code;
        return true;
      case "diag_end":
        if (this.pending !== message.request) return false;
        this.pending = null;
        this.dropped += message.dropped;
        if (message.request !== "clear") this.readAt = now;
        return true;
      default:
        return false;
    }
  }

  // The first VIN any ECU reported.
  vin(): string | null {
    for (const ecu of this.ecus()) if (ecu.vin) return ecu.vin;
    return null;
  }

  // The same, when it passes its checks: what the vehicle setup offers when a profile is saved.
  checkedVin(): string | null {
    const vin = this.vin();
    return vin !== null && checkVin(vin).ok ? vin : null;
  }

  cleared(): boolean {
    return this.ecus().some((ecu) => ecu.clear === "cleared");
  }

  private ecu(id: number): EcuDiagnosis {
    let ecu = this.byEcu.get(id);
    if (!ecu && this.byEcu.size < ECUS_MAX) {
      ecu = emptyEcu(id);
      this.byEcu.set(id, ecu);
    }
    return ecu ?? emptyEcu(id);
  }
}
