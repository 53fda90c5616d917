#pragma once

namespace zelk {

// The open telemetry recording file, or none.
class TelemetryLogState {};

}  // namespace zelk
