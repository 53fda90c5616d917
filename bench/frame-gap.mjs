// Longest gap between frames of a requestAnimationFrame animation in the real page while the
// backend does its slowest work: a 500 KB recording append, a port open (which first closes the
// previous link and waits for its reader) and a secret-store write, all started together. Prints
// the idle page's longest gap beside it, as the display's own reference, and the page's own share:
// the same 500 KB message sent to a command nobody registered, which the shell refuses at once.
// Run under a display: xvfb-run -a node bench/frame-gap.mjs [rounds]
import { App } from "../e2e/lib/app.mjs";
import { startSecretService } from "../e2e/lib/secret-service.mjs";

const rounds = Number(process.argv[2] ?? 10);
const SAMPLE_BYTES = 500_000;

// Runs in the page: animates for `settleMs` after `work()` has settled and returns the longest gap
// between two frames from the first frame on.
const MEASURE = `
  const done = arguments[arguments.length - 1];
  const [path, round, sampleBytes, mode] = arguments;
  const frames = [];
  let running = true;
  const tick = (t) => { frames.push(t); if (running) requestAnimationFrame(tick); };
  const host = window.zelkHost;
  const sample = () => ({ round, padding: "x".repeat(sampleBytes) });
  const work = {
    idle: () => new Promise((r) => setTimeout(r, 300)),
    page: () => Promise.allSettled([host.invoke("no_such_command", { sample: sample() })]),
    busy: () =>
      Promise.allSettled([
        host.invoke("append_telemetry_log", { sample: sample() }),
        host.invoke("connect_serial", { path, connection: round }),
        host.invoke("write_cloud_session", { value: JSON.stringify({ round, token: "t".repeat(4000) }) }),
      ]),
  }[mode];
  requestAnimationFrame((t) => {
    frames.push(t);
    requestAnimationFrame(tick);
    // Two quiet frames first, so the animation is running when the work starts.
    setTimeout(async () => {
      const outcomes = await work();
      setTimeout(() => {
        running = false;
        let worst = 0;
        for (let i = 1; i < frames.length; i += 1) worst = Math.max(worst, frames[i] - frames[i - 1]);
        const failed =
          mode === "busy" ? outcomes.filter((o) => o.status === "rejected").map((o) => String(o.reason)) : [];
        done({ worst, frames: frames.length, failed });
      }, 150);
    }, 40);
  });`;

const secrets = await startSecretService();
const app = new App({ args: ["--simulate"], env: secrets.env });
try {
  await app.start();
  const listed = await app.invoke("list_ports");
  const port = listed.value?.find((p) => p.label.startsWith("Simulated vehicle"));
  if (!port) throw new Error(`no simulated port: ${JSON.stringify(listed)}`);
  const started = await app.invoke("start_telemetry_log");
  if (!started.ok) throw new Error(`recording did not start: ${started.error}`);

  const idle = [];
  const page = [];
  const busy = [];
  for (let round = 1; round <= rounds; round += 1) {
    idle.push(await app.driver.executeAsyncScript(MEASURE, port.path, round, SAMPLE_BYTES, "idle"));
    page.push(await app.driver.executeAsyncScript(MEASURE, port.path, round, SAMPLE_BYTES, "page"));
    const measured = await app.driver.executeAsyncScript(MEASURE, port.path, round, SAMPLE_BYTES, "busy");
    if (measured.failed.length > 0) throw new Error(`a call failed: ${measured.failed.join("; ")}`);
    busy.push(measured);
  }
  await app.invoke("disconnect_serial");
  await app.invoke("stop_telemetry_log");

  const figures = (list) => list.map((r) => r.worst.toFixed(1)).join(", ");
  const max = (list) => Math.max(...list.map((r) => r.worst)).toFixed(1);
  const median = (list) =>
    [...list]
      .map((r) => r.worst)
      .sort((a, b) => a - b)
      [Math.floor(list.length / 2)].toFixed(1);
  console.log(
    `idle page, longest frame gap per round (ms): ${figures(idle)}; median ${median(idle)}, max ${max(idle)}`,
  );
  console.log(
    `the page sending ${SAMPLE_BYTES / 1000} KB alone, longest frame gap per round (ms): ${figures(page)}; median ${median(page)}, max ${max(page)}`,
  );
  console.log(
    `append ${SAMPLE_BYTES / 1000} KB + port open + secret store, longest frame gap per round (ms): ${figures(busy)}; median ${median(busy)}, max ${max(busy)} (goal < 20)`,
  );
} finally {
  await app.stop();
  await secrets.stop();
}
