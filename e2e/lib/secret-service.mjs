// A private session bus with its own unlocked Secret Service (gnome-keyring, empty password) and
// a keyring folder of its own, so that a test never touches the user's keyring. `env` points a
// program at it; `stop()` ends both daemons and removes the folder.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { waitFor } from "./app.mjs";

const run = promisify(execFile);

export async function startSecretService() {
  const home = mkdtempSync(join(tmpdir(), "zelk-secret-"));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: home };
  const bus = await run("dbus-daemon", ["--session", "--fork", "--print-address=1", "--print-pid=1"], { env });
  const [address, busPid] = bus.stdout.trim().split("\n");
  env.DBUS_SESSION_BUS_ADDRESS = address;
  const keyring = run("gnome-keyring-daemon", ["--unlock", "--components=secrets", "--daemonize"], { env });
  keyring.child.stdin.end("\n");
  await keyring;
  // The keyring daemon outlives its bus, so find the process that owns the service.
  const keyringPid = await waitFor(
    async () => {
      const { stdout } = await run(
        "dbus-send",
        [
          "--session",
          "--print-reply=literal",
          "--dest=org.freedesktop.DBus",
          "/org/freedesktop/DBus",
          "org.freedesktop.DBus.GetConnectionUnixProcessID",
          "string:org.freedesktop.secrets",
        ],
        { env },
      );
      return Number(stdout.trim().split(/\s+/).pop());
    },
    { what: "the private Secret Service" },
  );
  return {
    keyringFolder: join(home, "data", "keyrings"),
    // Only what a program needs to find this bus; its own HOME stays its own.
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    // Puts a value where the program keeps its cloud session, as the program would.
    async store(value) {
      const writer = run(
        "secret-tool",
        ["store", "--label=ZelkOBD cloud session", "xdg:schema", "com.zelk.obd.CloudSession", "key", "zelk-obd-auth"],
        { env },
      );
      writer.child.stdin.end(value);
      await writer;
    },
    async stop() {
      for (const pid of [keyringPid, Number(busPid)]) {
        try {
          process.kill(pid, "SIGTERM");
        } catch {
          // already gone
        }
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}
