// How often the intake wakes the window, counts a loaded machine does not change: deliveries of
// events to the page per second, the lines they carry, frames that changed the live dashboard,
// and how long a line waits in the page before the frame that shows it; the CPU of both
// processes beside them, with the load average. The real window against the simulator on its
// paced link, scanning, on the live dashboard. Programs given are run in turn, round by round
// (default: this build's), to set a change beside the version before it. Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" node bench/intake-rates.mjs [seconds] [rounds] [program ...]
import { readFileSync } from "node:fs";
import { binary } from "../e2e/lib/app.mjs";
import { cpuText, measureCpu, programOf, steadyDashboard } from "./lib/processes.mjs";
import { threads, threadText } from "./lib/threads.mjs";

const seconds = Number(process.argv[2] ?? 15);
const rounds = Number(process.argv[3] ?? 2);
const programs = process.argv.length > 4 ? process.argv.slice(4) : [binary];
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// A delivery is one synchronous run of the host's listeners: the first line of it counts one, and
// a microtask after the run ends it. A frame is an observer callback on the dashboard.
const PROBE = `
  const done = arguments[0];
  const probe = { deliveries: 0, lines: 0, frames: 0, waits: [], pending: [], open: false };
  window.__intake = probe;
  window.zelkHost.listen("serial-event", (e) => {
    if (e.kind !== "line") return;
    probe.lines += 1;
    probe.pending.push(performance.now());
    if (probe.open) return;
    probe.open = true;
    probe.deliveries += 1;
    queueMicrotask(() => { probe.open = false; });
  }).then((unlisten) => {
    const observer = new MutationObserver(() => {
      const now = performance.now();
      probe.frames += 1;
      for (const t of probe.pending) probe.waits.push(now - t);
      probe.pending = [];
    });
    observer.observe(document.getElementById("overview"), { childList: true, characterData: true, subtree: true, attributes: true });
    probe.stop = () => { observer.disconnect(); unlisten(); return probe; };
    done();
  });`;

async function measure(path) {
  const app = await steadyDashboard(path);
  try {
    const driver = app.driver;
    await driver.executeAsyncScript(PROBE);
    const program = programOf(app);
    const before = [threads(program.main.pid), threads(program.web.pid)];
    const cpu = await measureCpu(program, seconds);
    const after = [threads(program.main.pid), threads(program.web.pid)];
    const probe = await driver.executeScript("return window.__intake.stop()");
    const waits = probe.waits.sort((a, b) => a - b);
    const at = (q) => (waits.length ? waits[Math.min(waits.length - 1, Math.floor(q * waits.length))].toFixed(0) : "—");
    const rate = (n) => (n / seconds).toFixed(1);
    console.log(
      `${path}: ${rate(probe.deliveries)} deliveries/s, ${rate(probe.lines)} lines/s, ${rate(probe.frames)} frames/s; ` +
        `line in the page to its frame p50 ${at(0.5)} ms, p99 ${at(0.99)} ms; ${cpuText(cpu)}; load ${load()}`,
    );
    console.log(`  main threads: ${threadText(before[0], after[0], seconds)}`);
    console.log(`  web threads: ${threadText(before[1], after[1], seconds)}`);
  } finally {
    await app.stop();
  }
}

console.log(`${seconds} s per row, ${rounds} rounds`);
for (let round = 0; round < rounds; round += 1) for (const program of programs) await measure(program);
