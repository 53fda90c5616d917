// Our window against the yardstick (build/bench/lean_window: a lean page showing the same 14
// values and ages through the same kind of host) in one run, 1440 × 960, the simulated vehicle at
// its link rate: CPU of both processes of each, in % of one core, and the ratio. Rounds
// interleave the two so that other load on the machine falls on both; medians (and ranges) over
// the rounds. Goals: live dashboard ≤ 1.25× the yardstick live, console and Trends with four
// series ≤ 1.5×, paused dashboard ≤ 1.25× the yardstick paused, not connected ≤ 0.2 %, intake
// with the page hidden < 1 % (the window unmapped; also printed: the page's content not
// displayed, which still renders). Also printed beside the yardstick: the same stream on the
// Recordings view, which draws no instrument, so that the dashboard's own drawing shows apart from
// taking the lines in and the shell around the views. Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" node bench/floor-ratio.mjs [seconds] [rounds]
import { spawn } from "node:child_process";
import { join } from "node:path";
import { App, buildDir, waitFor } from "../e2e/lib/app.mjs";
import {
  chooseTrendSeries,
  connectAndScan,
  measureCpu,
  openView,
  processes,
  programOf,
  showWindows,
} from "./lib/processes.mjs";

const seconds = Number(process.argv[2] ?? 15);
const rounds = Number(process.argv[3] ?? 3);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const both = ({ main, web }) => main + web;
const LEAN_SETTLE_MS = 8000;
const VIEW_SETTLE_MS = 3000;
// Opening a view costs seconds of first layout and compiling; paused is what follows.
const PAUSED_SETTLE_MS = 12_000;
const TREND_SERIES = 4;

const figures = new Map(); // row name -> [{ main, web }]
function record(name, cpu) {
  if (!figures.has(name)) figures.set(name, []);
  figures.get(name).push(cpu);
  console.log(`  ${name}: web ${cpu.web.toFixed(2)} %, main ${cpu.main.toFixed(2)} %, both ${both(cpu).toFixed(2)} %`);
}

async function lean(state) {
  const child = spawn(join(buildDir, "bench", "lean_window"), [state, "100"], { stdio: "inherit" });
  try {
    await pause(LEAN_SETTLE_MS);
    const web = processes().find((p) => Number(p.ppid) === child.pid && p.name.startsWith("WebKitWebProces"));
    if (!web) throw new Error("the yardstick's web process is not found");
    record(`yardstick ${state}`, await measureCpu({ main: { pid: child.pid }, web }, seconds));
  } finally {
    const ended = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await ended;
  }
}

async function freshScan(driver) {
  await driver.executeScript("const start = document.getElementById('start'); if (!start.disabled) start.click();");
}

async function ours(round) {
  const app = new App({ args: ["--simulate"] });
  await app.start();
  const driver = app.driver;
  const program = programOf(app);
  try {
    // The first seconds after start-up (JIT, fonts, first layouts) are not the steady state.
    await pause(PAUSED_SETTLE_MS);
    record("ours not connected", await measureCpu(program, seconds));
    await lean("idle");
    await connectAndScan(driver);
    await waitFor(
      () => driver.executeScript("return Number(document.getElementById('signal-count').textContent) > 0"),
      {
        what: "data flowing",
      },
    );
    // Data's first seconds compile and lay out what it brings.
    await pause(5000);
    const live = async (name, label, prepare) => {
      await openView(driver, label);
      await freshScan(driver);
      await prepare?.();
      await pause(VIEW_SETTLE_MS);
      record(name, await measureCpu(program, seconds));
    };
    await live("ours live dashboard", "Live dashboard");
    if (round === 0) await lean("live");
    await live("ours console", "Serial console");
    await live("ours Trends, 4 series", "Trends", () => chooseTrendSeries(driver, TREND_SERIES));
    await live("ours live, Recordings view", "Recordings");
    // Nothing painted: what taking the lines in costs, first with the page's content not
    // displayed (it still renders), then with the window unmapped, as a minimised one is.
    await live("ours intake, content not displayed", "Live dashboard", () =>
      driver.executeScript("document.documentElement.style.display = 'none'"),
    );
    await driver.executeScript("document.documentElement.style.display = ''");
    await live("ours intake, window hidden", "Live dashboard", async () => {
      showWindows(program.main.pid, "windowunmap");
      await waitFor(() => driver.executeScript("return document.visibilityState === 'hidden'"), {
        what: "the page hidden",
      });
    });
    showWindows(program.main.pid, "windowmap");
    await waitFor(() => driver.executeScript("return document.visibilityState === 'visible'"), {
      what: "the page shown again",
    });
    if (round !== 0) await lean("live");

    await openView(driver, "Live dashboard");
    await driver.executeScript("document.getElementById('pause').click()");
    await waitFor(
      () => driver.executeScript("return document.getElementById('session-text').textContent === 'Scan paused'"),
      { what: "scan paused" },
    );
    await pause(PAUSED_SETTLE_MS);
    record("ours paused dashboard", await measureCpu(program, seconds));
    await lean("paused");
  } finally {
    await app.stop();
  }
}

console.log(`${seconds} s per row, ${rounds} rounds, window 1440 x 960`);
for (let round = 0; round < rounds; round += 1) {
  console.log(`round ${round + 1}`);
  await ours(round);
}

const median = (xs) => {
  const sorted = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const summary = (name) => {
  const runs = (figures.get(name) ?? []).map(both);
  return { median: median(runs), low: Math.min(...runs), high: Math.max(...runs) };
};
const text = ({ median: m, low, high }) => `${m.toFixed(2)} % (${low.toFixed(2)}–${high.toFixed(2)})`;

console.log(`\nmedians of ${rounds} interleaved rounds, web + main, % of one core`);
const rows = [
  ["live dashboard", "ours live dashboard", "yardstick live"],
  ["console", "ours console", "yardstick live"],
  ["Trends, 4 series", "ours Trends, 4 series", "yardstick live"],
  ["live, Recordings", "ours live, Recordings view", "yardstick live"],
  ["paused dashboard", "ours paused dashboard", "yardstick paused"],
  ["not connected", "ours not connected", "yardstick idle"],
];
for (const [label, oursName, leanName] of rows) {
  const a = summary(oursName);
  const b = summary(leanName);
  console.log(`${label.padEnd(18)} ours ${text(a)}, yardstick ${text(b)}, ratio ${(a.median / b.median).toFixed(2)}×`);
}
console.log(`${"intake, not displayed".padEnd(18)} ours ${text(summary("ours intake, content not displayed"))}`);
console.log(`${"intake, hidden".padEnd(18)} ours ${text(summary("ours intake, window hidden"))}`);
const hiddenRuns = figures.get("ours intake, window hidden") ?? [];
const simulator = median(hiddenRuns.map((f) => f.simulator));
const withoutSimulator = median(hiddenRuns.map((f) => both(f) - f.simulator));
console.log(
  `${"".padEnd(18)} of which the simulated vehicle's thread ${simulator.toFixed(2)} %; without it ${withoutSimulator.toFixed(2)} %`,
);
