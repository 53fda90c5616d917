// The fields of a status line from a healthy interface that is scanning: a test names only the
// fields it checks and takes the rest from here.
export function statusFields(fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    type: "status",
    ts_ms: 0,
    ecu: 2024,
    frames: 0,
    requests: 0,
    replies: 0,
    tx_errors: 0,
    rx_errors: 0,
    bus_state: 1,
    rx_missed: 0,
    paused: false,
    ...fields,
  };
}
