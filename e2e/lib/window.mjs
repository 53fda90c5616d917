// What every scenario does with the window: read texts and states through the DOM, click, wait
// for a text, and connect the simulated vehicle through the port list.
import { By, waitFor } from "./app.mjs";

// Texts are read through the DOM, so closed sections (the health block) count too.
export const read = (app, selector) =>
  app.driver.executeScript(
    "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
    selector,
  );

export const notice = (app) =>
  app.driver.executeScript(
    "const n = document.getElementById('notice'); return { text: n.textContent, error: n.classList.contains('error') };",
  );

export const isDisabled = (app, selector) =>
  app.driver.executeScript("return document.querySelector(arguments[0]).disabled", selector);

export const click = async (app, selector) => (await app.driver.findElement(By.css(selector))).click();

export const show = (app, view) => click(app, `.sidebar-nav .nav[data-view="${view}"]`);

export const waitText = (app, selector, expected, { timeout } = {}) =>
  waitFor(async () => (await read(app, selector)) === expected, { what: `${selector} = ${expected}`, timeout });

export const waitNotice = (app, text, error) =>
  waitFor(
    async () => {
      const n = await notice(app);
      return n.text === text && n.error === error;
    },
    { what: `notice "${text}"` },
  );

export async function clickWhenEnabled(app, selector) {
  await waitFor(async () => !(await isDisabled(app, selector)), { what: `${selector} enabled` });
  await click(app, selector);
}

// Replaces a text field's content as a driver types it.
export async function type(app, id, text) {
  const field = await app.driver.findElement(By.id(id));
  await field.clear();
  await field.sendKeys(text);
}

// Fills each text field, [id, text] in turn.
export async function typeFields(app, fields) {
  for (const [id, text] of fields) await type(app, id, text);
}

// Starts a discovery on the Vehicle page and waits until it has counted an ECU.
export async function discoverAnEcu(app) {
  await clickWhenEnabled(app, "#learn-start");
  await waitFor(async () => Number(await read(app, ".learn-counts strong")) >= 1, {
    what: "an ECU counted",
    timeout: 15000,
  });
}

// Ends the discovery on the Vehicle page and saves its profile, back on the dashboard.
export async function saveDiscovery(app) {
  await clickWhenEnabled(app, "#learn-finish");
  await waitText(app, "#setup-result-title", "Your vehicle profile is ready", { timeout: 15000 });
  await click(app, "#learn-save");
  await waitText(app, "#page-title", "Live dashboard");
}

// Puts the saved profile in use from the Vehicle page, back on the dashboard.
export async function useSavedProfile(app) {
  await show(app, "vehicle");
  await click(app, "[data-use-profile]");
  await waitText(app, "#page-title", "Live dashboard");
}

// One value of the simulator's comma-separated option list, escaped as the option parser reads it.
export const simOption = (text) => text.replaceAll("%", "%25").replaceAll(",", "%2C").replaceAll("=", "%3D");

// Picks the simulated port through the list box. With `refresh` the list is refreshed until the
// port is back, as after an unplug.
export async function chooseSimulated(app, { refresh = false } = {}) {
  await waitFor(
    async () => {
      if (refresh) await click(app, "#refresh");
      return (await read(app, "#port-options"))?.includes("Simulated vehicle · /dev/pts/");
    },
    { what: "the simulated port in the list", interval: refresh ? 200 : 50 },
  );
  await click(app, "#port");
  await app.driver.findElement(By.xpath("//*[@id='port-options']/*[starts-with(., 'Simulated vehicle')]")).click();
  await waitFor(async () => (await read(app, "#port-value"))?.startsWith("Simulated vehicle · /dev/pts/"), {
    what: "the simulated port chosen",
  });
}

// Picks the simulated port and connects, until the pill reads `pill`.
export async function connectSimulated(app, { refresh = false, pill = "Interface connected", timeout } = {}) {
  await chooseSimulated(app, { refresh });
  await click(app, "#connect");
  await waitText(app, ".pill-text", pill, { timeout });
}

// Connects the simulated ELM327 on the Diagnostics page, until the view has the adapter's hello.
export async function connectDiagnosticsAdapter(app) {
  await chooseSimulated(app);
  await click(app, "#connect");
  await waitFor(async () => (await read(app, "#diag-status")) !== "Connect an ELM327 adapter to read fault codes.", {
    what: "the adapter's hello",
    timeout: 30000,
  });
}
