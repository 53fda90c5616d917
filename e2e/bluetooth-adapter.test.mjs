// A paired Bluetooth ELM327 in the real window, with BlueZ played by python3-dbusmock on a
// private bus the program takes for the system's: the adapter is listed beside the ports, a
// connect to it ends in a text for the driver (no radio here), and with the controller switched
// off the picker says so once.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createInterface } from "node:readline";
import { after, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import { click, notice, read } from "./lib/window.mjs";

const ADDRESS = "00:1D:A5:68:98:8A";
const LABEL = `OBDII · Bluetooth · ${ADDRESS}`;
const BLUETOOTH_TEXTS = [
  "Bluetooth is not available on this computer",
  "Bluetooth is off",
  "The adapter did not answer. Is the ignition on?",
];

// Tells the mock BlueZ on `bus` what to hold; false while it is not up yet.
function mock(bus, script) {
  const run = spawnSync(
    "/usr/bin/python3",
    ["-c", `import dbus\nbus = dbus.bus.BusConnection(${JSON.stringify(bus)})\n${script}`],
    {
      encoding: "utf8",
    },
  );
  return run.status === 0;
}

const children = [];
let app;
after(async () => {
  await app?.stop();
  for (const child of children.reverse()) child.kill("SIGKILL");
});

test("a paired Bluetooth adapter is listed, tried, and the controller's state is told", async () => {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  children.push(daemon);
  const lines = [];
  createInterface({ input: daemon.stdout }).on("line", (line) => lines.push(line));
  const bus = await waitFor(() => lines[0], { what: "the private bus" });
  children.push(
    spawn("/usr/bin/python3", ["-m", "dbusmock", "--template", "bluez5"], {
      stdio: "ignore",
      env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: bus },
    }),
  );
  const device = `/org/bluez/hci0/dev_${ADDRESS.replaceAll(":", "_")}`;
  await waitFor(
    () =>
      mock(
        bus,
        `m = dbus.Interface(bus.get_object("org.bluez", "/"), "org.bluez.Mock")
m.AddAdapter("hci0", "zelk-test")
m.AddDevice("hci0", "${ADDRESS}", "OBDII")
m.PairDevice("hci0", "${ADDRESS}", 0)
d = dbus.Interface(bus.get_object("org.bluez", "${device}"), "org.freedesktop.DBus.Mock")
d.UpdateProperties("org.bluez.Device1", {"UUIDs": dbus.Array(["00001101-0000-1000-8000-00805f9b34fb"], signature="s")})`,
      ),
    { what: "the mock BlueZ set up", interval: 200 },
  );

  app = await launch({ env: { DBUS_SYSTEM_BUS_ADDRESS: bus } });
  await waitFor(async () => (await read(app, "#port-options"))?.includes(LABEL), { what: "the paired adapter" });
  await click(app, "#port");
  await app.driver.findElement(By.xpath(`//*[@id='port-options']/*[. = '${LABEL}']`)).click();
  assert.equal(await read(app, "#port-value"), LABEL);
  await click(app, "#connect");
  await waitFor(async () => BLUETOOTH_TEXTS.includes((await notice(app)).text), {
    what: "a Bluetooth text",
    timeout: 30000,
  });
  assert.equal(await read(app, ".pill-text"), "Not connected");

  assert.ok(
    mock(
      bus,
      `a = dbus.Interface(bus.get_object("org.bluez", "/org/bluez/hci0"), "org.freedesktop.DBus.Mock")
a.UpdateProperties("org.bluez.Adapter1", {"Powered": False})`,
    ),
  );
  await click(app, "#refresh");
  await waitFor(async () => (await read(app, "#port-options"))?.includes("Bluetooth is off"), {
    what: "the note that Bluetooth is off",
  });
  assert.equal(await app.driver.findElements(By.css(".port-note")).then((notes) => notes.length), 1);
  assert.ok(!(await read(app, "#port-options")).includes(LABEL));
});
