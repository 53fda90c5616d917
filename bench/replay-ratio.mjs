// Our window against its own page replayed: the CPU of both processes of the program, then a
// recording of its page (a snapshot of the DOM, then every change a MutationObserver sees: the
// attribute values, the texts, and for child lists the nodes added and removed at their places),
// replayed in a bare window of the same size and settings (build/bench/replay_window) with the
// page's own style sheets, each change at its recorded time, over and over. That window draws
// the same pixels at the same times with no program behind it. Prints both and the ratio for the
// live dashboard, the paused dashboard and the console. Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" node bench/replay-ratio.mjs [seconds]
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { App, buildDir, waitFor } from "../e2e/lib/app.mjs";
import { connectAndScan, cpuText, measureCpu, openView, programOf } from "./lib/processes.mjs";

const seconds = Number(process.argv[2] ?? 15);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// Runs in the program's page. Every node gets a number in document order; a node added gets the
// next numbers for its subtree, and the replay numbers what it parses the same way.
const RECORD = `
  const ids = new WeakMap();
  let next = 0;
  const number = (node) => {
    ids.set(node, next++);
    for (const child of node.childNodes) number(child);
  };
  number(document.body);
  const attrs = (element) => [...element.attributes].map((a) => [a.name, a.value]);
  const css = [...document.styleSheets].map((sheet) => [...sheet.cssRules].map((rule) => rule.cssText).join("\\n"));
  const snapshot = { html: document.body.innerHTML, body: attrs(document.body), root: attrs(document.documentElement), css };
  const records = [];
  const t0 = performance.now();
  const serialize = (node) =>
    node.nodeType === Node.ELEMENT_NODE ? { html: node.outerHTML } : { text: node.nodeType === Node.TEXT_NODE ? node.data : "" };
  const observer = new MutationObserver((list) => {
    const t = Math.round(performance.now() - t0);
    for (const m of list) {
      const target = ids.get(m.target);
      if (target === undefined) continue;
      if (m.type === "attributes") records.push([t, 0, target, m.attributeName, m.target.getAttribute(m.attributeName)]);
      else if (m.type === "characterData") records.push([t, 1, target, m.target.data]);
      else {
        const removed = [...m.removedNodes].map((n) => ids.get(n)).filter((id) => id !== undefined);
        // A node numbered already (added earlier in this batch, or moved) is moved, not parsed again.
        const added = [...m.addedNodes].map((n) => {
          if (ids.has(n)) return { move: ids.get(n) };
          const id = next;
          number(n);
          return { id, ...serialize(n) };
        });
        const before = m.nextSibling ? (ids.get(m.nextSibling) ?? null) : null;
        records.push([t, 2, target, before, removed, added]);
      }
    }
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  window.__replayRecording = () => {
    observer.disconnect();
    return JSON.stringify({ snapshot, records, duration: Math.round(performance.now() - t0) });
  };`;

// Runs in the replay window: the snapshot, then the records at their times, looping.
const REPLAY = `
  const recording = JSON.parse(document.getElementById("recording").textContent);
  const { snapshot, records, duration } = recording;
  for (const [name, value] of snapshot.root) document.documentElement.setAttribute(name, value);
  let nodes = [];
  const number = (node) => {
    nodes.push(node);
    for (const child of node.childNodes) number(child);
  };
  const reset = () => {
    document.body.innerHTML = snapshot.html;
    for (const [name, value] of snapshot.body) document.body.setAttribute(name, value);
    nodes = [];
    number(document.body);
  };
  const parse = (parent, entry) => {
    if (entry.html === undefined) return document.createTextNode(entry.text);
    const range = document.createRange();
    range.selectNodeContents(parent);
    return range.createContextualFragment(entry.html).firstChild;
  };
  const apply = ([, kind, target, ...rest]) => {
    const node = nodes[target];
    if (!node) return;
    if (kind === 0) {
      const [name, value] = rest;
      if (value === null) node.removeAttribute(name);
      else node.setAttribute(name, value);
    } else if (kind === 1) node.data = rest[0];
    else {
      const [before, removed, added] = rest;
      for (const id of removed) nodes[id]?.remove();
      const at = before === null ? null : (nodes[before] ?? null);
      for (const entry of added) {
        const child = entry.move !== undefined ? nodes[entry.move] : parse(node, entry);
        if (!child) continue;
        // The numbers the recorder gave its subtree, in the same order.
        if (entry.move === undefined) {
          let id = entry.id;
          const walk = (n) => {
            nodes[id++] = n;
            for (const c of n.childNodes) walk(c);
          };
          walk(child);
        }
        node.insertBefore(child, at && at.parentNode === node ? at : null);
      }
    }
  };
  let index = 0;
  let start = 0;
  const step = () => {
    const t = performance.now() - start;
    while (index < records.length && records[index][0] <= t) apply(records[index++]);
    if (index === records.length) {
      setTimeout(() => { reset(); index = 0; start = performance.now(); step(); }, Math.max(0, duration - t));
      return;
    }
    setTimeout(step, Math.max(0, records[index][0] - (performance.now() - start)));
  };
  reset();
  start = performance.now();
  step();`;

function replayPage(recording) {
  const { snapshot } = JSON.parse(recording);
  const styles = snapshot.css.map((css) => `<style>${css.replace(/<\//g, "<\\/")}</style>`).join("\n");
  const data = recording.replace(/</g, "\\u003c");
  return `<!doctype html><html><head><meta charset="utf-8">${styles}</head><body>
<script type="application/json" id="recording">${data}</script>
<script>${REPLAY}</script></body></html>`;
}

const app = new App({ args: ["--simulate"] });
await app.start();
const driver = app.driver;
const program = programOf(app);
const dir = mkdtempSync(join(tmpdir(), "replay-ratio-"));
const rows = [];

async function measure(name, scanning = true) {
  // A discovery scan lasts 60 s: a fresh one covers the program's window and the recording.
  if (scanning) {
    await driver.executeScript("const start = document.getElementById('start'); if (!start.disabled) start.click();");
  }
  await pause(2000);
  const cpu = await measureCpu(program, seconds);
  await driver.executeScript(RECORD);
  await pause(seconds * 1000);
  const recording = await driver.executeScript("return window.__replayRecording()");
  const file = join(dir, `${rows.length}.html`);
  writeFileSync(file, replayPage(recording));
  rows.push({ name, cpu, file, load: load(), changes: JSON.parse(recording).records.length });
}

try {
  await connectAndScan(driver);
  await waitFor(() => driver.executeScript("return Number(document.getElementById('signal-count').textContent) > 0"), {
    what: "data flowing",
  });
  await openView(driver, "Live dashboard");
  // The first seconds after start-up (JIT, fonts, first layouts) are not the steady state.
  await pause(8000);
  await measure("live dashboard");
  await openView(driver, "Serial console");
  await measure("console");
  await openView(driver, "Live dashboard");
  await driver.executeScript("document.getElementById('pause').click()");
  await measure("paused dashboard", false);
} finally {
  await app.stop();
}

console.log(`${seconds} s per row; the program, then its page replayed in a bare window`);
try {
  for (const row of rows) {
    const out = execFileSync(join(buildDir, "bench", "replay_window"), [row.file, String(seconds), "replay"], {
      encoding: "utf8",
    });
    const both = Number(/both\s+([\d.]+) %/.exec(out)[1]);
    const programBoth = row.cpu.main + row.cpu.web;
    console.log(`${row.name}: program ${cpuText(row.cpu)} (load ${row.load}); ${row.changes} changes recorded`);
    console.log(`${row.name}: replay  ${out.trim().replace(/^replay\s+/, "")} (load ${load()})`);
    console.log(`${row.name}: ratio ${(programBoth / both).toFixed(2)}x`);
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
