// The program's processes as /proc shows them, for benchmarks that measure CPU and memory.
import { spawnSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { App, By, waitFor } from "../../e2e/lib/app.mjs";

export const TICKS_PER_S = 100; // USER_HZ on Linux

function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return {
    name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")),
    fields: stat.slice(stat.lastIndexOf(")") + 2).split(" "),
  };
}

export function processes() {
  return readdirSync("/proc")
    .filter((d) => /^\d+$/.test(d))
    .map((pid) => {
      try {
        const { name, fields } = statFields(pid);
        const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
        return { pid, name, ppid: fields[1], start: Number(fields[19]), environ };
      } catch {
        return undefined;
      }
    })
    .filter(Boolean);
}

// The program started by this App (the one whose HOME is the app's) and its web process.
export function programOf(app) {
  const all = processes();
  const main = all.find((p) => p.name === app.program.split("/").at(-1).slice(0, 15) && p.environ.includes(`HOME=${app.home}`));
  const web = all.find((p) => p.ppid === main?.pid && p.name.startsWith("WebKitWebProces"));
  return { main, web };
}

export function cpuTicks(pid) {
  const { fields } = statFields(pid);
  return Number(fields[11]) + Number(fields[12]); // utime + stime
}

export function rssKiB(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
}

// Chooses the simulated port, connects and starts a scan through the window's own controls.
export async function connectAndScan(driver) {
  await waitFor(
    () => driver.executeScript("return document.getElementById('port-options').textContent.includes('Simulated vehicle')"),
    { what: "simulated port" },
  );
  await driver.findElement(By.id("port")).click();
  await driver.findElement(By.xpath("//*[@id='port-options']/*[starts-with(., 'Simulated vehicle')]")).click();
  await driver.findElement(By.id("connect")).click();
  await waitFor(() => driver.executeScript("return !document.getElementById('start').disabled"), { what: "Start enabled" });
  await driver.findElement(By.id("start")).click();
}

// Nanoseconds on a CPU of the threads of `pid` called `name`.
function threadNanoseconds(pid, name) {
  let total = 0;
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      if (statFields(`${pid}/task/${tid}`).name !== name) continue;
      total += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "utf8").split(" ")[0]);
    } catch {
      // The thread ended meanwhile.
    }
  }
  return total;
}

// The simulated vehicle runs on its own thread of the main process: what it costs is the
// vehicle's, not the window's.
const SIMULATOR_THREAD = "zelk-sim";

// CPU of the program's main and web processes over one measured window, in % of one core; of the
// main process's, `simulator` is the simulated vehicle's thread.
export async function measureCpu({ main, web }, seconds) {
  const main0 = cpuTicks(main.pid);
  const web0 = cpuTicks(web.pid);
  const sim0 = threadNanoseconds(main.pid, SIMULATOR_THREAD);
  const t0 = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const elapsed = (Date.now() - t0) / 1000;
  const share = (ticks) => (100 * ticks) / TICKS_PER_S / elapsed;
  const simulator = (100 * (threadNanoseconds(main.pid, SIMULATOR_THREAD) - sim0)) / 1e9 / elapsed;
  return { main: share(cpuTicks(main.pid) - main0), web: share(cpuTicks(web.pid) - web0), simulator };
}

export function cpuText({ main, web }) {
  return `web ${web.toFixed(2)} %, main ${main.toFixed(2)} %, both ${(web + main).toFixed(2)} %`;
}

// The navigation's views as the sidebar shows them: {view, label}, in their order.
export function navViews(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll(".sidebar-nav .nav")].map((button) => ({
      view: button.dataset.view,
      label: (button.querySelector(".nav-label")?.textContent ?? "").trim(),
    }));`);
}

// Opens the view whose navigation label is `label` ("Live dashboard", "Serial console", …);
// resolves its view id.
export async function openView(driver, label) {
  const found = (await navViews(driver)).find((entry) => entry.label === label);
  if (!found) {
    const known = (await navViews(driver)).map((entry) => entry.label).join(", ");
    throw new Error(`No view labelled "${label}"; the navigation has: ${known}`);
  }
  await driver.findElement(By.css(`.sidebar-nav .nav[data-view="${found.view}"]`)).click();
  await waitFor(() => driver.executeScript(`return !document.getElementById(arguments[0]).hidden`, found.view), {
    what: `${label} shown`,
  });
  return found.view;
}

// Plots the first `count` readings the Trends view offers, once it offers that many.
export async function chooseTrendSeries(driver, count) {
  await waitFor(
    () =>
      driver.executeScript("return document.querySelectorAll('#trend-choices input').length >= arguments[0]", count),
    { what: `${count} readings to choose from` },
  );
  await driver.executeScript(
    "[...document.querySelectorAll('#trend-choices input')].slice(0, arguments[0]).forEach((c) => { if (!c.checked) c.click(); })",
    count,
  );
}

// Unmaps or maps (`action` "windowunmap" or "windowmap") the windows of process `pid`, as a
// window manager does when it minimises one.
export function showWindows(pid, action) {
  const found = spawnSync("xdotool", ["search", "--pid", String(pid)], { encoding: "utf8" });
  for (const id of found.stdout.split("\n").filter(Boolean)) spawnSync("xdotool", [action, id]);
}

// `program` started on the simulated vehicle, scanning, its data flowing and the live dashboard
// open past the first seconds after start-up (JIT, fonts, first layouts), which are not the
// steady state. The caller stops the app.
export async function steadyDashboard(program) {
  const app = new App({ args: ["--simulate"], program });
  await app.start();
  try {
    await connectAndScan(app.driver);
    await waitFor(
      () => app.driver.executeScript("return Number(document.getElementById('signal-count').textContent) > 0"),
      { what: "data flowing" },
    );
    await openView(app.driver, "Live dashboard");
    await new Promise((resolve) => setTimeout(resolve, 8000));
    return app;
  } catch (error) {
    await app.stop();
    throw error;
  }
}
