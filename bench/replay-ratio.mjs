// Our window against its own page replayed, every ratio in one run. For each view: a recording of
// the program's page (bench/lib/page-replay.mjs: a DOM snapshot and every change a
// MutationObserver sees, child-list changes as the nodes added and removed at their places), or
// on Trends, which draws on a canvas no DOM change shows, of what the view hands uPlot
// (bench/lib/chart-replay.mjs); then the recording replayed at its recorded times, looping, in a
// bare window of the same size and settings (build/bench/replay_window) standing beside ours, while
// both windows are measured over the same seconds, so that the machine's load falls on both.
// Prints the CPU of both processes of each and the ratio for the live dashboard, the console,
// Trends with four series and the paused dashboard; the intake with our window unmapped, as a
// minimised one is; and a line's arrival to the render that shows it on the dashboard and the
// console (timed while recording). Each figure with its goal, and what each replay page said:
// whether its first round ended showing what our page showed, or its error. Seconds per measured
// row (the recordings last half as long); the screen holds both windows side by side:
//   xvfb-run -a -s "-screen 0 2880x960x24" node bench/replay-ratio.mjs [seconds]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { App, buildDir, waitFor } from "../e2e/lib/app.mjs";
import { startArrivals, stopArrivals } from "./lib/arrival-probe.mjs";
import { chartReplayPage, PAGE_LOOK, RECORD_CHART } from "./lib/chart-replay.mjs";
import { RECORD_PAGE, replayPage } from "./lib/page-replay.mjs";
import { chooseTrendSeries, connectAndScan, measureCpu, openView, programOf, showWindows } from "./lib/processes.mjs";

const seconds = Number(process.argv[2] ?? 20);
const recordSeconds = Math.max(5, Math.round(seconds / 2));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
// Our window is 1440 wide at the screen's left edge; the replay stands to its right, so that
// neither covers the other (a covered window may stop drawing).
const REPLAY_X = 1440;
const TREND_SERIES = 4;
// The built interface's files, where the replays find the program's fonts.
const ASSETS = pathToFileURL(join(buildDir, "ui", "assets")).href + "/";
const GOAL = { dashboard: 1.25, other: 1.5, hiddenPercent: 1, arrivalMs: 150 };

const program = { app: new App({ args: ["--simulate"] }) };
const dir = mkdtempSync(join(tmpdir(), "replay-ratio-"));
const both = ({ main, web }) => main + web;
const cpuText = (cpu) => `${both(cpu).toFixed(2)} % (web ${cpu.web.toFixed(2)}, main ${cpu.main.toFixed(2)})`;
const verdict = (met) => (met ? "met" : "NOT met");

// Runs the replay page `html` beside our window and measures both over the same seconds.
async function sideBySide(name, html) {
  const file = join(dir, `${name.replace(/\W+/g, "-")}.html`);
  writeFileSync(file, html);
  const child = spawn(join(buildDir, "bench", "replay_window"), [file, String(seconds), name, String(REPLAY_X)], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  // The page's console messages come on stderr.
  let messages = "";
  child.stderr.on("data", (chunk) => {
    messages += chunk;
  });
  const ended = new Promise((resolve) => child.once("exit", resolve));
  const measuring = new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("measuring\n")) resolve();
    });
    child.once("exit", () => reject(new Error(`replay_window ended before measuring:\n${out}${messages}`)));
  });
  try {
    await measuring;
    const ours = await measureCpu(program, seconds);
    const visible = await program.driver.executeScript("return document.visibilityState");
    if (visible !== "visible") throw new Error(`our page was ${visible} while measured beside the replay`);
    await ended;
    const figures = /web\s+([\d.]+) %, main\s+([\d.]+) %/.exec(out);
    if (!figures) throw new Error(`replay_window printed no figures:\n${out}`);
    // What the replay page said: whether it ended its first round as our page did, or an error.
    const said = [...messages.matchAll(/CONSOLE (?:JS )?\w+ (.*)/g)].map((m) => m[1]);
    return { ours, replay: { web: Number(figures[1]), main: Number(figures[2]) }, said };
  } finally {
    if (child.exitCode === null) child.kill("SIGTERM");
  }
}

function ratioRow(name, { ours, replay, said }, goal, note) {
  const ratio = both(ours) / both(replay);
  console.log(
    `${name.padEnd(18)} ours ${cpuText(ours)}, yardstick ${cpuText(replay)}, ratio ${ratio.toFixed(2)}× ` +
      `(goal ≤ ${goal}×: ${verdict(ratio <= goal)}); load ${load()}; ${[note, ...said].join("; ")}`,
  );
}

function arrivalRow(name, probe) {
  const p99 = probe.at(0.99);
  const shown = p99 === null ? "none timed" : `p50 ${probe.at(0.5).toFixed(0)} ms, p99 ${p99.toFixed(0)} ms`;
  console.log(
    `${`arrival, ${name}`.padEnd(18)} ${shown} over ${probe.timed} lines (goal p99 < ${GOAL.arrivalMs} ms: ` +
      `${verdict(p99 !== null && p99 < GOAL.arrivalMs)})`,
  );
}

async function freshScan() {
  // A discovery scan lasts 60 s: a fresh one covers a view's recording and its measured seconds.
  await program.driver.executeScript(
    "const start = document.getElementById('start'); if (!start.disabled) start.click();",
  );
}

// Records the page for `recordSeconds` (timing arrivals on `view` too, if given), then measures.
async function pageRow(name, goal, view) {
  const driver = program.driver;
  await driver.executeScript(RECORD_PAGE);
  if (view) await startArrivals(driver, view);
  await pause(recordSeconds * 1000);
  const recording = await driver.executeScript("return window.__replayRecording()");
  if (view) arrivalRow(name, await stopArrivals(driver));
  const { records, unplaced } = JSON.parse(recording);
  const note = `${records.length} changes in ${recordSeconds} s${unplaced ? `, ${unplaced} subtrees the parser builds otherwise` : ""}`;
  ratioRow(name, await sideBySide(name, replayPage(recording, ASSETS)), goal, note);
}

async function trendsRow() {
  const driver = program.driver;
  await openView(driver, "Trends");
  await freshScan();
  // Recorded from before the chart is built: the recorder finds the chart as uPlot makes it.
  await driver.executeScript(RECORD_CHART);
  await chooseTrendSeries(driver, TREND_SERIES);
  await pause(recordSeconds * 1000);
  const recording = await driver.executeScript("return window.__chartRecording()");
  const { entries } = JSON.parse(recording);
  if (entries.length < 2) throw new Error("the Trends view built no chart, or drew nothing, while recorded");
  const { css, root } = await driver.executeScript(PAGE_LOOK);
  const note = `${entries.length - 1} calls to uPlot in ${recordSeconds} s`;
  ratioRow(
    `Trends, ${TREND_SERIES} series`,
    await sideBySide("Trends", await chartReplayPage(recording, css, root, ASSETS)),
    GOAL.other,
    note,
  );
}

async function hiddenRow() {
  const driver = program.driver;
  await freshScan();
  showWindows(program.main.pid, "windowunmap");
  await waitFor(() => driver.executeScript("return document.visibilityState === 'hidden'"), {
    what: "the page hidden",
  });
  await pause(3000);
  const cpu = await measureCpu(program, seconds);
  showWindows(program.main.pid, "windowmap");
  await waitFor(() => driver.executeScript("return document.visibilityState === 'visible'"), {
    what: "the page shown again",
  });
  const total = both(cpu);
  console.log(
    `${"intake, hidden".padEnd(18)} ours ${cpuText(cpu)}, of which the simulated vehicle's thread ` +
      `${cpu.simulator.toFixed(2)} % (goal < ${GOAL.hiddenPercent} %: ${verdict(total < GOAL.hiddenPercent)}; ` +
      `without that thread ${(total - cpu.simulator).toFixed(2)} %); load ${load()}`,
  );
}

try {
  await program.app.start();
  program.driver = program.app.driver;
  Object.assign(program, programOf(program.app));
  const driver = program.driver;
  await connectAndScan(driver);
  await waitFor(() => driver.executeScript("return Number(document.getElementById('signal-count').textContent) > 0"), {
    what: "data flowing",
  });
  // The first seconds after start-up (JIT, fonts, first layouts) are not the steady state; each
  // row's recording gives its view the same again before it is measured.
  await pause(3000);
  console.log(`${seconds} s per row beside its yardstick, recordings of ${recordSeconds} s, window 1440 x 960`);
  const dashboard = await openView(driver, "Live dashboard");
  await freshScan();
  await pageRow("live dashboard", GOAL.dashboard, dashboard);
  const consoleView = await openView(driver, "Serial console");
  await freshScan();
  await pageRow("console", GOAL.other, consoleView);
  await trendsRow();
  await openView(driver, "Live dashboard");
  await hiddenRow();
  await driver.executeScript("document.getElementById('pause').click()");
  await waitFor(
    () => driver.executeScript("return document.getElementById('session-text').textContent === 'Scan paused'"),
    { what: "scan paused" },
  );
  await pageRow("paused dashboard", GOAL.dashboard);
} finally {
  await program.app.stop();
  rmSync(dir, { recursive: true, force: true });
}
