// The window shows only our own content: a script that sets location.href or opens a window,
// a frame, and a clicked link to an outside page change nothing, and the bridge keeps working.
// A clicked web link goes to the desktop's browser (here a stand-in registered in the HOME).
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { App, By, waitFor } from "./lib/app.mjs";

const START_URI = "app://localhost/index.html";

let app;
let server;
let outside;
let openedLinks;
let fences = 0;
const requests = [];

// A desktop browser stand-in: the default handler of http links writes each URI to a file.
function registerBrowser(home) {
  const opened = join(home, "opened-links");
  const script = join(home, "fake-browser.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(home, ".local/share/applications"), { recursive: true });
  writeFileSync(
    join(home, ".local/share/applications/fake-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  mkdirSync(join(home, ".config"), { recursive: true });
  writeFileSync(
    join(home, ".config/mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\nx-scheme-handler/https=fake-browser.desktop\n",
  );
  return () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);
}

// Clicks a link to an outside page and waits until the desktop browser has it. The window
// decides on requests in the order they come, so every earlier request has been decided too.
async function clickOutsideLink(url) {
  await app.driver.executeScript(
    "document.getElementById('outside-link')?.remove();" +
      "const a = document.createElement('a'); a.id = 'outside-link'; a.href = arguments[0]; a.textContent = 'outside';" +
      "a.style = 'position:fixed;top:0;left:0;z-index:99999;background:white'; document.body.append(a);",
    url,
  );
  await app.driver.findElement(By.id("outside-link")).click();
  await waitFor(() => openedLinks().includes(url), { what: `${url} in the desktop browser` });
}

// Everything asked before is decided; nothing reached the outside server, the page is still
// ours and the bridge still answers.
async function assertUnchanged(what) {
  await clickOutsideLink(`${outside}/fence-${++fences}`);
  assert.deepEqual(requests, [], `${what}: the outside server was asked`);
  assert.equal(await app.driver.executeScript("return location.href"), START_URI, what);
  assert.equal(await app.driver.executeScript("return window.__stillHere"), true, `${what}: page replaced`);
  const ports = await app.invoke("list_ports");
  assert.equal(ports.ok, true, `${what}: bridge ${JSON.stringify(ports)}`);
}

before(async () => {
  server = createServer((request, response) => {
    requests.push(request.url);
    response.end("<html><body>outside page</body></html>");
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  outside = `http://127.0.0.1:${server.address().port}`;
  app = new App();
  openedLinks = registerBrowser(app.home);
  await app.start();
  await app.driver.executeScript("window.__stillHere = true");
});

after(async () => {
  await app?.stop();
  server?.close();
});

test("a clicked link to an outside page opens in the desktop browser, not in the window", async () => {
  await clickOutsideLink(`${outside}/link`);
  assert.deepEqual(openedLinks(), [`${outside}/link`]);
  await assertUnchanged("link click");
});

test("a script setting location.href stays on our page", async () => {
  await app.driver.executeScript("location.href = arguments[0]", `${outside}/href`);
  await assertUnchanged("location.href to an outside page");
  await app.driver.executeScript("location.href = 'about:blank'");
  await assertUnchanged("location.href to about:blank");
});

test("window.open opens nothing", async () => {
  const refused = await app.driver.executeScript("return window.open(arguments[0]) === null", `${outside}/open`);
  assert.equal(refused, true);
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  await assertUnchanged("window.open");
});

test("an outside frame is not loaded", async () => {
  await app.driver.executeScript(
    "const f = document.createElement('iframe'); f.src = arguments[0]; f.id = 'outside-frame'; document.body.append(f);",
    `${outside}/frame`,
  );
  await assertUnchanged("iframe");
  await app.driver.executeScript("document.getElementById('outside-frame').remove()");
});

test("scripts never reach the desktop browser on their own", async () => {
  assert.deepEqual(
    openedLinks().filter((uri) => !/\/(link|fence-\d+)$/.test(uri)),
    [],
  );
});
