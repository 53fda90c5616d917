// Long run of live data at the link's full rate with the views redrawing, watching for growth:
// the page's DOM node count (on the dashboard, the same view each time) and the memory of the
// web process (WebKit gives a page no figure for its JavaScript heap, so the resident size of
// the process that runs it stands in). The views take turns so that all three keep redrawing.
// Goal: no growth of either between the start (after a minute of warm-up) and the end.
// Run under a display:  xvfb-run -a node bench/dashboard-soak.mjs [minutes]   (default 10)
import { App, By, waitFor } from "../e2e/lib/app.mjs";
import { connectAndScan, programOf, rssKiB } from "./lib/processes.mjs";

const minutes = Number(process.argv[2] ?? 10);
const WARM_UP_S = 60;
const VIEW_TURN_S = 20;
const VIEWS = ["overview", "signals", "terminal"];
// The long-run figures compare the end with minute 5 of live data, once heap and caches have settled.
const FIFTH_MINUTE_S = 5 * 60;

function rssMiB(pid) {
  return rssKiB(pid) / 1024;
}

const app = new App({ args: ["--simulate=drive,scan=3600"] });
const driver = await app.start();
const seconds = () => Math.round((Date.now() - t0) / 1000);
const show = (view) => driver.findElement(By.css(`.sidebar-nav .nav[data-view="${view}"]`)).click();
const domNodes = () =>
  driver.executeScript(`
    const walker = document.createTreeWalker(document, NodeFilter.SHOW_ALL);
    let n = 0;
    while (walker.nextNode()) n += 1;
    return n;`);
let t0 = Date.now();

try {
  await connectAndScan(driver);
  const { web } = programOf(app);
  if (!web) throw new Error("web process not found");

  // The views take turns from the start; the first figures are taken on the dashboard after
  // the warm-up, once every view has been filled with the vehicle's signals.
  t0 = Date.now();
  const total = WARM_UP_S + minutes * 60;
  let start;
  let fifth;
  const perMinute = [];
  let turn = 0;
  let lastReport = 0;
  while (seconds() < total) {
    await waitFor(() => seconds() >= (turn + 1) * VIEW_TURN_S || seconds() >= total, {
      timeout: (VIEW_TURN_S + 10) * 1000,
      interval: 500,
      what: "the next turn",
    });
    turn += 1;
    const view = VIEWS[turn % VIEWS.length];
    await show(view);
    if (!start && seconds() >= WARM_UP_S && view === "overview") {
      start = { at: seconds(), nodes: await domNodes(), rss: rssMiB(web.pid) };
      console.log(`start: ${start.nodes} DOM nodes, web process ${start.rss.toFixed(1)} MiB`);
      lastReport = seconds();
    } else if (start && !fifth && seconds() >= FIFTH_MINUTE_S && view === "overview") {
      fifth = { nodes: await domNodes(), rss: rssMiB(web.pid) };
      console.log(`minute 5: ${fifth.nodes} DOM nodes, web process ${fifth.rss.toFixed(1)} MiB`);
    } else if (start && seconds() - lastReport >= 60) {
      lastReport = seconds();
      const signals = await driver.executeScript("return document.getElementById('signal-count').textContent");
      const minute = ((lastReport - start.at) / 60).toFixed(0);
      const rss = rssMiB(web.pid);
      perMinute.push(rss);
      console.log(`${minute} min: web process ${rss.toFixed(1)} MiB, ${signals} signals`);
    }
  }
  await show("overview");
  const end = { nodes: await domNodes(), rss: rssMiB(web.pid) };
  console.log(
    `end, ${((seconds() - start.at) / 60).toFixed(1)} min later: ${end.nodes} DOM nodes, web process ${end.rss.toFixed(1)} MiB`,
  );
  console.log(`growth: ${end.nodes - start.nodes} DOM nodes, ${(end.rss - start.rss).toFixed(1)} MiB`);
  if (fifth) {
    const percent = (now, then) => (((now - then) / then) * 100).toFixed(1);
    console.log(
      `since minute 5: DOM nodes ${percent(end.nodes, fifth.nodes)}%, web process ${percent(end.rss, fifth.rss)}% (goal: at most 5%)`,
    );
  }
  // A process settles its heap and caches over the first minutes; a leak keeps climbing after.
  const half = perMinute[Math.floor(perMinute.length / 2) - 1];
  if (half !== undefined) console.log(`growth over the second half: ${(end.rss - half).toFixed(1)} MiB`);
} finally {
  await app.stop();
}
