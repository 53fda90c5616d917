import { describe, expect, it } from "vitest";
import type { Port } from "../../kit/backend";
import { findReturnedPort, type LostPort } from "../../shell/port-match";

const port = (path: string, serial?: string): Port =>
  serial === undefined ? { path, label: path } : { path, label: path, serial };

describe("findReturnedPort", () => {
  it.each<[string, LostPort, Port[], string | null]>([
    ["same path, no serial numbers", { path: "/dev/ttyACM0" }, [port("/dev/ttyACM0")], "/dev/ttyACM0"],
    ["same path and serial", { path: "/dev/ttyACM0", serial: "A1" }, [port("/dev/ttyACM0", "A1")], "/dev/ttyACM0"],
    [
      "same path, the listing gives no serial now",
      { path: "/dev/ttyACM0", serial: "A1" },
      [port("/dev/ttyACM0")],
      "/dev/ttyACM0",
    ],
    ["same path, serial unknown before", { path: "/dev/ttyACM0" }, [port("/dev/ttyACM0", "A1")], "/dev/ttyACM0"],
    [
      "new path, same serial",
      { path: "/dev/ttyACM0", serial: "A1" },
      [port("/dev/ttyS0"), port("/dev/ttyACM1", "A1")],
      "/dev/ttyACM1",
    ],
    ["new path, no serial to know it by", { path: "/dev/ttyACM0" }, [port("/dev/ttyACM1", "A1")], null],
    ["new path, another serial", { path: "/dev/ttyACM0", serial: "A1" }, [port("/dev/ttyACM1", "B2")], null],
    ["same path, another adapter", { path: "/dev/ttyACM0", serial: "A1" }, [port("/dev/ttyACM0", "B2")], null],
    [
      "another adapter at the old path, ours at a new one",
      { path: "/dev/ttyACM0", serial: "A1" },
      [port("/dev/ttyACM0", "B2"), port("/dev/ttyACM1", "A1")],
      "/dev/ttyACM1",
    ],
    ["serial numbers compare exactly", { path: "/dev/ttyACM0", serial: "a1" }, [port("/dev/ttyACM1", "A1")], null],
    ["nothing listed", { path: "/dev/ttyACM0", serial: "A1" }, [], null],
    ["a path is not a prefix match", { path: "/dev/ttyACM1" }, [port("/dev/ttyACM10")], null],
    [
      "a Wi-Fi adapter is tried again at its address, listed or not",
      { path: "tcp://192.168.0.10:35000" },
      [],
      "tcp://192.168.0.10:35000",
    ],
    [
      "a paired Bluetooth adapter is tried again at its address",
      { path: "bluetooth://00:1D:A5:68:98:8A" },
      [port("/dev/ttyUSB0")],
      "bluetooth://00:1D:A5:68:98:8A",
    ],
  ])("%s", (_name, lost, ports, expected) => {
    expect(findReturnedPort(ports, lost)?.path ?? null).toBe(expected);
  });
});
