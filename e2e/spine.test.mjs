// The window, its content policy, the bridge and the local store, driven end to end.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { after, before, test } from "node:test";
import { launch, waitFor } from "./lib/app.mjs";

let app;
before(async () => {
  app = await launch();
});
after(async () => {
  await app?.stop();
});

test("the page loads with its title and the host object", async () => {
  assert.equal(await app.driver.getTitle(), "ZelkOBD");
  assert.equal(await app.driver.executeScript("return typeof window.zelkHost?.invoke"), "function");
});

test("list_ports answers an array through the bridge", async () => {
  const reply = await app.invoke("list_ports");
  assert.equal(reply.ok, true, JSON.stringify(reply));
  assert.ok(Array.isArray(reply.value));
});

test("an unknown command rejects with a text", async () => {
  const reply = await app.invoke("no_such_command");
  assert.deepEqual(reply, { ok: false, error: "Command no_such_command not found", type: "string" });
});

test("a malformed argument rejects before the command runs", async () => {
  const reply = await app.invoke("list_ports", "not an object");
  assert.equal(reply.ok, false);
  assert.match(reply.error, /^invalid arguments for command list_ports/);
});

test("inline scripts without a hash are refused while inline styles apply", async () => {
  const result = await app.driver.executeScript(`
    window.__inlineRan = false;
    const script = document.createElement("script");
    script.textContent = "window.__inlineRan = true";
    document.head.appendChild(script);
    const probe = document.createElement("div");
    probe.setAttribute("style", "width: 123px; position: absolute");
    document.body.appendChild(probe);
    const width = getComputedStyle(probe).width;
    probe.remove();
    return { ran: window.__inlineRan, width };`);
  assert.deepEqual(result, { ran: false, width: "123px" });
});

test("network connections to other addresses are refused", async () => {
  let hits = 0;
  const server = createServer((_, res) => {
    hits += 1;
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.end("reachable");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${server.address().port}/`;
  try {
    const outcome = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       fetch(arguments[0]).then((r) => r.text()).then((t) => done("fetched " + t), (e) => done("refused " + e.name));`,
      url,
    );
    assert.match(outcome, /^refused/);
    assert.equal(hits, 0);
  } finally {
    server.close();
  }
});

test("data: fonts and images load", async () => {
  const font = readFileSync(
    new URL("../node_modules/@fontsource/geist-mono/files/geist-mono-latin-400-normal.woff2", import.meta.url),
  ).toString("base64");
  const outcome = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const img = new Image();
     img.onerror = () => done({ image: "failed" });
     img.onload = () => {
       const face = new FontFace("ZelkDataFont", "url(data:font/woff2;base64," + arguments[0] + ")");
       face.load().then(() => done({ image: img.width, font: face.status }),
                        (e) => done({ image: img.width, font: "failed " + e }));
     };
     img.src = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";`,
    font,
  );
  assert.deepEqual(outcome, { image: 1, font: "loaded" });
});

test("reloading at another route shows the application again", async () => {
  await app.driver.get("app://localhost/some/route");
  await waitFor(async () => (await app.driver.getTitle()) === "ZelkOBD", { what: "title after reload" });
  assert.equal(await app.driver.executeScript("return document.getElementById('app') !== null"), true);
});

test("localStorage survives a restart with the same data folder", async () => {
  await app.driver.executeScript("localStorage.setItem('zelk-e2e-probe', 'kept across runs')");
  await app.restart();
  const value = await app.driver.executeScript("return localStorage.getItem('zelk-e2e-probe')");
  assert.equal(value, "kept across runs");
});
