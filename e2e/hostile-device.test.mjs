// A hostile device: markup, handlers, javascript: URLs, entities, bidirectional overrides and a
// 4 KB line in every text it sends (name, firmware, error, reading keys, names and units, raw
// console lines). Everything shows as text: nothing runs, nothing is parsed, the layout holds.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import { clickWhenEnabled, connectSimulated, read } from "./lib/window.mjs";

const NAME = `<img src=x onerror="window.__pwned='name'">`;
const FIRMWARE = "\u202Egnp.exe<script>window.__pwned='firmware'</script>";
const ERROR = `<svg onload="window.__pwned='error'"><a href="javascript:window.__pwned='link'">x</a></svg>&lt;b&gt;`;
const READING = "<style>*{display:none}</style>&#60;i&#62;\u202Dkm/h";
const LONG_LINE = `<b onmouseover="window.__pwned='console'">${"W".repeat(4096 - 60)}</b>`;

const option = (key, text) => `${key}=${encodeURIComponent(text)}`;

// What the corpus would leave behind if any of it were parsed as markup: its elements, handler
// attributes and javascript: links, a script that ran, or a page wider than the window.
const inspectPage = (app) =>
  app.driver.executeScript(`
    const all = [...document.querySelectorAll("*")];
    const holding = (tag, text) => [...document.getElementsByTagName(tag)].filter((e) => e.textContent.includes(text)).length;
    return {
      pwned: window.__pwned ?? null,
      injected: document.querySelectorAll("img[src='x'], svg[onload], b[onmouseover]").length +
        holding("script", "__pwned") + holding("style", "display:none"),
      handlers: all.filter((e) => [...e.attributes].some((a) => a.name.startsWith("on"))).length,
      javascriptLinks: all.filter((e) => /^\\s*javascript:/i.test(e.getAttribute("href") ?? "")).length,
      overflow: Math.max(0, document.documentElement.scrollWidth - document.documentElement.clientWidth),
    };`);

const CLEAN = { pwned: null, injected: 0, handlers: 0, javascriptLinks: 0, overflow: 0 };

async function show(app, view) {
  await app.driver.findElement(By.css(`.nav[data-view='${view}']`)).click();
  await waitFor(async () => !(await app.driver.findElement(By.id(view)).getAttribute("hidden")), {
    what: `${view} view`,
  });
}

let app;
after(async () => app?.stop());

test("every device text stays text on every view", async () => {
  const options = [
    "full-speed",
    option("name", NAME),
    option("firmware", FIRMWARE),
    option("error-text", ERROR),
    "error-after=1",
    option("reading-text", READING),
    option("extra-line", LONG_LINE),
  ].join(",");
  app = await launch({ args: [`--simulate=${options}`] });
  assert.deepEqual(await inspectPage(app), CLEAN, "before any device text");

  await connectSimulated(app);
  // The error comes a second after the link opens; the scan starts after it, so that the scan's
  // own notice cannot replace it first.
  await waitFor(async () => (await read(app, "#notice")) === ERROR, { what: "the error verbatim in the notice" });
  // Each view with the device texts it shows; every view is checked for what markup would leave.
  // The long line comes once, after the hello: the console is read before a full-speed scan pushes
  // it out of the console's last lines.
  await checkViews([["terminal", "#terminal", LONG_LINE]]);
  await clickWhenEnabled(app, "#start");
  await checkViews([
    ["vehicle", null, null],
    ["overview", ".health-hero-text", `${NAME} · firmware ${FIRMWARE}`],
    ["signals", "#signals", READING],
  ]);
});

async function checkViews(views) {
  for (const [view, selector, expected] of views) {
    await show(app, view);
    if (expected) {
      await waitFor(async () => (await read(app, selector))?.includes(expected), { what: `the text in ${view}` });
    }
    assert.deepEqual(await inspectPage(app), CLEAN, `${view}: markup, handlers or overflow from device text`);
  }
}
