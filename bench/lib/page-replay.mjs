// A recording of the program's page and its replay in a bare window: a snapshot of the DOM, then
// every change a MutationObserver sees (attribute values, texts, and for child lists the nodes
// added and removed at their places) and every scroll of a box, each with its time; the replay
// page applies them at their times, over and over, with the page's own style sheets.

// Runs in the program's page. Every node gets a number in document order; a node added gets the
// next numbers for its subtree, and the replay numbers what it parses the same way. A subtree the
// parser would build otherwise (adjacent texts merged, an empty text dropped) would shift every
// number after it, so such subtrees are counted and the count is printed with the figures.
export const RECORD_PAGE = `
  const ids = new WeakMap();
  let next = 0;
  const number = (node) => {
    ids.set(node, next++);
    for (const child of node.childNodes) number(child);
  };
  const count = (node) => [...node.childNodes].reduce((sum, child) => sum + count(child), 1);
  const parsedCount = (html) => {
    const template = document.createElement("template");
    template.innerHTML = html;
    return count(template.content) - 1;
  };
  number(document.body);
  let unplaced = count(document.body) - 1 === parsedCount(document.body.innerHTML) ? 0 : 1;
  const attrs = (element) => [...element.attributes].map((a) => [a.name, a.value]);
  const css = [...document.styleSheets].map((sheet) => [...sheet.cssRules].map((rule) => rule.cssText).join("\\n"));
  const scrolls = [...document.body.querySelectorAll("*")]
    .filter((element) => element.scrollTop !== 0 || element.scrollLeft !== 0)
    .map((element) => [ids.get(element), element.scrollTop, element.scrollLeft]);
  const snapshot = { html: document.body.innerHTML, body: attrs(document.body), root: attrs(document.documentElement), css, scrolls };
  const records = [];
  const t0 = performance.now();
  const serialize = (node) => {
    if (node.nodeType !== Node.ELEMENT_NODE) return { text: node.nodeType === Node.TEXT_NODE ? node.data : "" };
    if (count(node) !== parsedCount(node.outerHTML)) unplaced += 1;
    return { html: node.outerHTML };
  };
  const take = (list) => {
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
  };
  const observer = new MutationObserver(take);
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  // Where a box is scrolled to is no change of the DOM, but it is what the box shows (the
  // console keeps to its newest line).
  const scrolled = (event) => {
    const target = ids.get(event.target);
    if (target !== undefined) records.push([Math.round(performance.now() - t0), 3, target, event.target.scrollTop, event.target.scrollLeft]);
  };
  document.addEventListener("scroll", scrolled, { capture: true, passive: true });
  // Ends the recording with what the page shows then, which the replay's first round is to end
  // with too.
  window.__replayRecording = () => {
    take(observer.takeRecords());
    observer.disconnect();
    document.removeEventListener("scroll", scrolled, { capture: true });
    const duration = Math.round(performance.now() - t0);
    return JSON.stringify({ snapshot, records, unplaced, duration, end: document.body.innerHTML });
  };`;

// Runs in the replay window: the snapshot, then the records at their times, looping.
const REPLAY_PAGE = `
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
    for (const [id, top, left] of snapshot.scrolls) {
      if (nodes[id]) [nodes[id].scrollTop, nodes[id].scrollLeft] = [top, left];
    }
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
    else if (kind === 3) [node.scrollTop, node.scrollLeft] = rest;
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
  let checked = false;
  const step = () => {
    const t = performance.now() - start;
    while (index < records.length && records[index][0] <= t) apply(records[index++]);
    if (index === records.length) {
      if (!checked) {
        checked = true;
        const shown = document.body.innerHTML;
        let at = 0;
        while (at < shown.length && shown[at] === recording.end[at]) at += 1;
        console.log(shown === recording.end ? "replay ends as the page did" : "replay differs from the page from character " + at + ": " + shown.slice(at, at + 80));
      }
      setTimeout(() => { reset(); index = 0; start = performance.now(); step(); }, Math.max(0, duration - t));
      return;
    }
    setTimeout(step, Math.max(0, records[index][0] - (performance.now() - start)));
  };
  reset();
  start = performance.now();
  step();`;

// The page's style sheets as style elements of a replay page. Their addresses ("./fonts/…") are
// the program's own files beside its style sheet: given `assets`, the address of the built
// interface's assets folder, the replay draws with the program's own fonts.
export function styleElements(css, assets = "") {
  return css
    .map((text) => (assets ? text.replaceAll('url("./', `url("${assets}`) : text))
    .map((text) => `<style>${text.replace(/<\//g, "<\\/")}</style>`)
    .join("\n");
}

export function replayPage(recording, assets = "") {
  const { snapshot } = JSON.parse(recording);
  const styles = styleElements(snapshot.css, assets);
  const data = recording.replace(/</g, "\\u003c");
  return `<!doctype html><html><head><meta charset="utf-8">${styles}</head><body>
<script type="application/json" id="recording">${data}</script>
<script>${REPLAY_PAGE}</script></body></html>`;
}
