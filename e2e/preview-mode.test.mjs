// The built page outside the desktop host (headless Chromium): preview mode.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";
import { buildDir } from "./lib/app.mjs";

const PREVIEW = "Open ZelkOBD as a desktop app to access serial ports. This browser preview shows the interface only.";
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
};

const root = join(buildDir, "ui");
let server;
let browser;
let page;
const errors = [];

before(async () => {
  server = createServer(async (request, response) => {
    const path = new URL(request.url, "http://localhost").pathname;
    const file = join(root, normalize(path === "/" ? "/index.html" : path));
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
  page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
});

after(async () => {
  await browser?.close();
  server?.close();
});

test("shows the preview notice in normal style", async () => {
  await page.waitForFunction((text) => document.getElementById("notice")?.textContent === text, PREVIEW);
  assert.equal(await page.locator("#notice").getAttribute("class"), "notice");
});

const disabled = () =>
  page.evaluate(() => ["connect", "refresh", "file-log"].map((id) => document.getElementById(id).disabled));

test("every view renders with empty data while Connect, refresh and file logging stay disabled", async () => {
  assert.deepEqual(await disabled(), [true, true, true]);
  // Each navigation runs a full render.
  for (const [view, title] of [
    ["signals", "All OBD signals"],
    ["trends", "Trends"],
    ["terminal", "Serial console"],
    ["overview", "Live dashboard"],
  ]) {
    await page.click(`.nav[data-view="${view}"]`);
    assert.equal(await page.textContent("#page-title"), title);
    assert.equal(await page.isVisible(`#${view}`), true);
    assert.deepEqual(await disabled(), [true, true, true]);
  }
  assert.equal(await page.textContent("#signal-count"), "0");
  assert.equal(await page.textContent("#port-value"), "No serial ports found");
  assert.deepEqual(errors, []);
});
