// Screenshots of the dashboard, signals and console views against the simulated vehicle, for
// comparing the window's look before and after a change.
// Run under a display:  xvfb-run -a -s "-screen 0 1440x960x24" node bench/screens.mjs <folder>
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { App, By, waitFor } from "../e2e/lib/app.mjs";
import { connectAndScan } from "./lib/processes.mjs";

const folder = process.argv[2] ?? "screens";
mkdirSync(folder, { recursive: true });
const app = new App({ args: ["--simulate=drive"] });
const driver = await app.start();
try {
  await connectAndScan(driver);
  const ready = {
    overview: `return ["rpm", "coolant", "voltage", "throttle"].every((key) =>
      document.querySelector('.widget-card[data-key="' + key + '"] .widget-badge')?.textContent === "LIVE")`,
    signals: "return document.querySelectorAll('#signal-rows .signal-row').length >= 5",
    terminal: "return document.querySelectorAll('#console > div > div').length >= 20",
  };
  for (const [view, probe] of Object.entries(ready)) {
    await driver.findElement(By.css(`.sidebar-nav .nav[data-view="${view}"]`)).click();
    await waitFor(() => driver.executeScript(probe), { what: view });
    await app.screenshot(join(folder, `${view}.png`));
    console.log(join(folder, `${view}.png`));
  }
} finally {
  await app.stop();
}
