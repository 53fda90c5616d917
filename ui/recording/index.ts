// Telemetry recording as a feature: the collector (registered first, so it sees each message
// before the other features do), the Record button and status line, and a stop whenever the
// user disconnects or pauses or the link is lost.
import type { AppContext, Feature, LinkHooks, RecordControl, ScanHooks } from "../kit/feature";
import type { PacketConsumer } from "../protocol/live-store";
import { TelemetryCollector } from "./telemetry-collector";
import { Recorder } from "./recorder";

export interface RecordingHooks {
  // Arms the active vehicle profile; resolves at once when none is active.
  armActive(): Promise<void>;
  // The active vehicle profile's name, or null with none.
  vehicleName(): string | null;
}

export class RecordingFeature implements Feature {
  readonly collector = new TelemetryCollector();
  readonly recorder: Recorder;
  readonly consumer: PacketConsumer;
  readonly link: LinkHooks;
  readonly scan: ScanHooks;
  readonly record: RecordControl;

  constructor(ctx: AppContext, hooks: RecordingHooks) {
    const recorder = new Recorder({
      clock: ctx.clock,
      backend: ctx.backend,
      send: (command) => ctx.send(command),
      showNotice: (text, error) => ctx.showNotice(text, error),
      renderApp: () => ctx.renderNow(this),
      collector: this.collector,
      armActive: () => hooks.armActive(),
      vehicleName: () => hooks.vehicleName(),
      activeEcu: () => ctx.store.activeEcu(),
      dataNow: () => ctx.store.now(),
    });
    this.recorder = recorder;
    const collector = this.collector;
    this.consumer = {
      packet: (message, now) => {
        collector.packet(message, now);
        if (message.type === "session" && message.state === "expired") recorder.scanEnded();
      },
      clear: () => collector.clear(),
      forget: (keys) => collector.forget(keys),
    };
    this.link = { stopping: () => recorder.stopRecording(), linkLost: () => recorder.linkLost() };
    this.scan = { blocksStart: () => recorder.recording() };
    this.record = {
      available: () => !recorder.busy() && recorder.hasDeviceIdentity(),
      label: () => (recorder.recording() ? "Stop recording" : "Record to file"),
      toggle: () => recorder.toggleRecording(),
      recording: () => recorder.recording(),
      statusText: () => recorder.statusText(),
      progressText: () => recorder.progressText(),
      savedFile: () => recorder.savedFile(),
      showSaved: () => recorder.showSaved(),
    };
  }
}
