// The web process's resident memory while a device sends readings under keys it never sent
// before, against the same device with its usual fixed keys: at the link's rate and at full
// speed (simulator option new-keys: about 100 and 2,000 new readings a second), each run in a
// fresh window on the live dashboard. Prints the figure every 10 s, whether the page's bound on
// readings was reached, and the end against the fixed-key run of the same rate.
// Goal: flat once the bound is reached, within 50 MB of the fixed key set.
// Run under a display:  xvfb-run -a -s "-screen 0 1440x960x24" node bench/new-keys-memory.mjs [seconds]   (default 120)
import { App, waitFor } from "../e2e/lib/app.mjs";
import { connectAndScan, programOf, rssKiB } from "./lib/processes.mjs";

const seconds = Number(process.argv[2] ?? 120);
const STEP_S = 10;
const RUNS = [
  { label: "fixed keys, link rate", sim: "scan=3600" },
  { label: "new keys, link rate", sim: "scan=3600,new-keys" },
  { label: "fixed keys, full speed", sim: "scan=3600,full-speed" },
  { label: "new keys, full speed", sim: "scan=3600,full-speed,new-keys" },
];

const mib = (pid) => rssKiB(pid) / 1024;

async function run({ label, sim }) {
  const app = new App({ args: [`--simulate=${sim}`] });
  const driver = await app.start();
  try {
    await connectAndScan(driver);
    const { web } = programOf(app);
    if (!web) throw new Error("web process not found");
    const figures = [];
    const t0 = Date.now();
    for (let at = STEP_S; at <= seconds; at += STEP_S) {
      await waitFor(() => Date.now() - t0 >= at * 1000, {
        timeout: (STEP_S + 5) * 1000,
        interval: 200,
        what: "the next step",
      });
      // The store's one notice says when it first let readings go: the bound is reached.
      const notice = await driver.executeScript("return document.getElementById('notice')?.textContent ?? ''");
      const bound = notice.includes("different readings") ? ", past the bound on readings" : "";
      const rss = mib(web.pid);
      figures.push(rss);
      console.log(`${label}, ${at} s: web process ${rss.toFixed(1)} MiB${bound}`);
    }
    return figures;
  } finally {
    await app.stop();
  }
}

const results = new Map();
for (const r of RUNS) results.set(r.label, await run(r));
for (const rate of ["link rate", "full speed"]) {
  const fixed = results.get(`fixed keys, ${rate}`);
  const fresh = results.get(`new keys, ${rate}`);
  const half = Math.floor(fresh.length / 2) - 1;
  console.log(
    `${rate}: new keys end at ${fresh.at(-1).toFixed(1)} MiB, fixed keys ${fixed.at(-1).toFixed(1)} MiB: ` +
      `${(fresh.at(-1) - fixed.at(-1)).toFixed(1)} MiB more (goal < 50); ` +
      `growth over the second half ${(fresh.at(-1) - fresh[half]).toFixed(1)} MiB (goal: flat)`,
  );
}
