// Long run of live data at the link's full rate with the views redrawing, watching for growth:
// the page's DOM node count (on the dashboard, the same view each time) and the memory of the
// web process (WebKit gives a page no figure for its JavaScript heap, so the resident size of
// the process that runs it stands in). The views take turns so that all three keep redrawing.
// Goal: no growth of either between the start (after a minute of warm-up) and the end.
// Run under a display:  xvfb-run -a node bench/dashboard-soak.mjs [minutes]   (default 10)
import { readFileSync, readdirSync } from "node:fs";
import { App, By, waitFor } from "../e2e/lib/app.mjs";

const minutes = Number(process.argv[2] ?? 10);
const WARM_UP_S = 60;
const VIEW_TURN_S = 20;
const VIEWS = ["overview", "signals", "terminal"];

function processes() {
  return readdirSync("/proc")
    .filter((d) => /^\d+$/.test(d))
    .map((pid) => {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        const ppid = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1];
        const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
        return { pid, name, ppid, environ };
      } catch {
        return undefined;
      }
    })
    .filter(Boolean);
}

// The web process of this run's program: the program is the one whose HOME is ours.
function webProcess(home) {
  const all = processes();
  const program = all.find((p) => p.name === "zelkobd" && p.environ.includes(`HOME=${home}`));
  return all.find((p) => p.ppid === program?.pid && p.name.startsWith("WebKitWebProces"));
}

function rssMiB(pid) {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
  return Number(line.split(/\s+/)[1]) / 1024;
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
  await waitFor(() => driver.executeScript("return document.getElementById('port-options').textContent.includes('Simulated vehicle')"), { what: "simulated port" });
  await driver.findElement(By.id("port")).click();
  await driver.findElement(By.css("#port-options [role='option']")).click();
  await driver.findElement(By.id("connect")).click();
  await waitFor(() => driver.executeScript("return !document.getElementById('start').disabled"), { what: "Start enabled" });
  await driver.findElement(By.id("start")).click();
  const web = webProcess(app.home);
  if (!web) throw new Error("web process not found");

  // The views take turns from the start; the first figures are taken on the dashboard after
  // the warm-up, once every view has been filled with the vehicle's signals.
  t0 = Date.now();
  const total = WARM_UP_S + minutes * 60;
  let start;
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
  console.log(`end, ${((seconds() - start.at) / 60).toFixed(1)} min later: ${end.nodes} DOM nodes, web process ${end.rss.toFixed(1)} MiB`);
  console.log(`growth: ${end.nodes - start.nodes} DOM nodes, ${(end.rss - start.rss).toFixed(1)} MiB`);
  // A process settles its heap and caches over the first minutes; a leak keeps climbing after.
  const half = perMinute[Math.floor(perMinute.length / 2) - 1];
  if (half !== undefined) console.log(`growth over the second half: ${(end.rss - half).toFixed(1)} MiB`);
} finally {
  await app.stop();
}
