// The real window with nothing to show: CPU of the main (GTK) process and of its web process,
// first not connected, then connected with the scan paused, on every view of the navigation
// (goal: web + main < 0.2 % of one core in each row). Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" node bench/idle.mjs [seconds]
import { App, waitFor } from "../e2e/lib/app.mjs";
import { connectAndScan, cpuText, measureCpu, navViews, openView, programOf } from "./lib/processes.mjs";

const seconds = Number(process.argv[2] ?? 20);
const app = new App({ args: ["--simulate"] });
await app.start();
const driver = app.driver;
const program = programOf(app);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const SETTLE_MS = 12_000;

async function eachView(state) {
  for (const { label } of await navViews(driver)) {
    await openView(driver, label);
    // Opening a view costs a few seconds of drawing and compiling (the dashboard's first render
    // alone keeps both processes busy for up to 10 s on this stack); idle is what follows.
    await pause(SETTLE_MS);
    console.log(`${state}, ${label}: ${cpuText(await measureCpu(program, seconds))}`);
  }
}

console.log(`${seconds} s per row`);
// The first seconds after start-up (JIT, fonts, first layouts) are not the steady state.
await pause(10_000);
await eachView("not connected");

await connectAndScan(driver);
await waitFor(() => driver.executeScript("return Number(document.getElementById('signal-count').textContent) > 0"), {
  what: "data flowing",
});
await pause(3000);
await driver.executeScript("document.getElementById('pause').click()");
await waitFor(
  () => driver.executeScript("return document.getElementById('session-text').textContent === 'Scan paused'"),
  {
    what: "scan paused",
  },
);
await eachView("paused");
await app.stop();
