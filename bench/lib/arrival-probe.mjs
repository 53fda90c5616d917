// The time from a line's arrival in the page to the render that shows it. Arrival: a listener
// added after the program's own, so it runs right after the line was handed to the live store.
// Shown: the current view's section changes at the end of the render that draws it. A render that
// changes nothing shows nothing, so on the dashboard only the lines that change what it shows are
// timed: a new engine speed (its gauge moves); the console shows every line. The observers exist
// only between `startArrivals` and `stopArrivals`.
const PROBE = `
  const probe = { pending: [], latencies: [], lines: 0, renders: 0, observer: null, unlisten: null };
  window.__probe = probe;
  probe.start = async (view) => {
    Object.assign(probe, { pending: [], latencies: [], lines: 0, renders: 0 });
    let rpm = null;
    const shows = (line) => {
      if (view !== "overview") return true;
      try {
        const message = JSON.parse(line);
        if (message.type !== "value" || message.key !== "rpm" || message.value === rpm) return false;
        rpm = message.value;
        return true;
      } catch {
        return false;
      }
    };
    probe.unlisten = await window.zelkHost.listen("serial-event", (e) => {
      if (e.kind !== "line") return;
      probe.lines += 1;
      if (shows(e.line)) probe.pending.push(performance.now());
    });
    probe.observer = new MutationObserver(() => {
      const now = performance.now();
      probe.renders += 1;
      for (const t of probe.pending) probe.latencies.push(now - t);
      probe.pending = [];
    });
    probe.observer.observe(document.getElementById(view), { childList: true, characterData: true, subtree: true, attributes: true });
  };
  probe.stop = () => {
    probe.observer?.disconnect();
    probe.unlisten?.();
    return { lines: probe.lines, renders: probe.renders, latencies: probe.latencies };
  };`;

// Starts timing on the view whose section id is `view`.
export async function startArrivals(driver, view) {
  await driver.executeScript(`if (!window.__probe) { ${PROBE} }`);
  await driver.executeAsyncScript(
    "const done = arguments[1]; window.__probe.start(arguments[0]).then(() => done())",
    view,
  );
}

// Ends timing: lines and renders seen, and the quantile function of the waits in ms (null when
// none was timed).
export async function stopArrivals(driver) {
  const probe = await driver.executeScript("return window.__probe.stop()");
  const sorted = probe.latencies.sort((a, b) => a - b);
  const at = (q) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : null);
  return { lines: probe.lines, renders: probe.renders, timed: sorted.length, at };
}
