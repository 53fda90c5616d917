// What the window costs while nobody sees it (goal: < 1 % of one core, both processes): the
// simulator scanning on its paced link, the live dashboard open, then the window unmapped as a
// window manager does when it minimises one; the page still stores, records and alarms. Prints
// deliveries of events to the page and lines per second, the CPU of both processes with and
// without the simulated vehicle's thread, each busy thread's CPU and wake-ups per second, and the
// load average. Programs given are run in turn, round by round (default: this build's), to set a
// change beside the version before it. Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" node bench/hidden-intake.mjs [seconds] [rounds] [program ...]
import { readFileSync } from "node:fs";
import { binary, waitFor } from "../e2e/lib/app.mjs";
import { cpuText, measureCpu, programOf, showWindows, steadyDashboard } from "./lib/processes.mjs";
import { threads, threadText } from "./lib/threads.mjs";

const seconds = Number(process.argv[2] ?? 15);
const rounds = Number(process.argv[3] ?? 2);
const programs = process.argv.length > 4 ? process.argv.slice(4) : [binary];
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
// Hiding the window stops the frames; what follows at once is the last of them.
const HIDDEN_SETTLE_MS = 3000;

const PROBE = `
  const probe = { deliveries: 0, lines: 0, open: false };
  window.__hidden = probe;
  window.zelkHost.listen("serial-event", (e) => {
    if (e.kind !== "line") return;
    probe.lines += 1;
    if (probe.open) return;
    probe.open = true;
    probe.deliveries += 1;
    queueMicrotask(() => { probe.open = false; });
  }).then((unlisten) => { probe.stop = () => { unlisten(); return probe; }; });`;

async function measure(path) {
  const app = await steadyDashboard(path);
  try {
    const driver = app.driver;
    const program = programOf(app);
    showWindows(program.main.pid, "windowunmap");
    await waitFor(() => driver.executeScript("return document.visibilityState === 'hidden'"), {
      what: "the page hidden",
    });
    await pause(HIDDEN_SETTLE_MS);
    await driver.executeScript(PROBE);
    const before = [threads(program.main.pid), threads(program.web.pid)];
    const cpu = await measureCpu(program, seconds);
    const after = [threads(program.main.pid), threads(program.web.pid)];
    const probe = await driver.executeScript("return window.__hidden.stop()");
    const rate = (n) => (n / seconds).toFixed(1);
    const alone = cpu.main + cpu.web - cpu.simulator;
    console.log(
      `${path}: ${rate(probe.deliveries)} deliveries/s, ${rate(probe.lines)} lines/s; ${cpuText(cpu)}, ` +
        `without the simulated vehicle ${alone.toFixed(2)} %; load ${load()}`,
    );
    console.log(`  main threads: ${threadText(before[0], after[0], seconds)}`);
    console.log(`  web threads: ${threadText(before[1], after[1], seconds)}`);
  } finally {
    await app.stop();
  }
}

console.log(`${seconds} s per row, ${rounds} rounds, window hidden`);
for (let round = 0; round < rounds; round += 1) for (const program of programs) await measure(program);
