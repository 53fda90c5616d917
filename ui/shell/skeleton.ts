// The fixed window frame, written once at start-up. Only static texts live here: everything
// that comes from the device is put on screen later with textContent.

const SIDEBAR = `
<aside class="sidebar" aria-label="Zelk OBD workspace">
  <div class="sidebar-top">
    <a class="brand" href="#" aria-label="ZelkOBD home"><span class="brand-z">Z</span><span class="brand-elk">elk</span><span class="brand-rest">OBD</span></a>
    <button id="sidebar-toggle" class="sidebar-toggle" type="button" aria-expanded="true" aria-label="Collapse sidebar">‹</button>
  </div>
  <p class="sidebar-caption">DIAGNOSTIC WORKSPACE</p>
  <nav class="sidebar-nav" aria-label="Main navigation">
  </nav>
  <div class="sidebar-settings"></div>
</aside>`;

const HEADER = `
<header class="page-header">
  <div>
    <p class="eyebrow">VEHICLE TELEMETRY <span class="eyebrow-slash">/</span> <span id="session-eyebrow">LIVE SESSION</span></p>
    <h1 id="page-title">Live dashboard</h1>
    <p class="tagline">Every signal. A clearer picture.</p>
  </div>
  <div id="connection-pill" class="pill"><span class="dot" aria-hidden="true"></span><span class="pill-text">Not connected</span></div>
</header>`;

const CONNECTION_BAR = `
<section class="connection-bar" aria-label="Serial connection">
  <span class="usb-glyph" aria-hidden="true">⌁</span>
  <div class="port-picker">
    <span id="port-label" class="port-label">SERIAL INTERFACE</span>
    <button id="port" class="port-trigger" type="button" aria-haspopup="listbox" aria-expanded="false" aria-controls="port-options" aria-labelledby="port-label port-value"><span id="port-value">Select a serial port…</span><span class="chevron" aria-hidden="true">⌄</span></button>
    <div id="port-options" class="port-options" role="listbox" aria-labelledby="port-label" hidden></div>
    <input id="wifi-address" class="wifi-address" type="text" inputmode="url" spellcheck="false" autocomplete="off" aria-label="Wi-Fi adapter address (host:port)" aria-describedby="wifi-address-error" hidden>
    <span id="wifi-address-error" class="field-error" role="alert" hidden></span>
  </div>
  <select id="link-kind" class="link-kind" aria-label="What is plugged in" title="What is plugged into this port"></select>
  <button id="refresh" class="icon-button" type="button" title="Refresh serial ports" aria-label="Refresh serial ports">↻</button>
  <button id="connect" class="primary" type="button">Connect interface ↗</button>
  <button id="auto-reconnect" class="icon-button reconnect-switch" type="button" aria-pressed="false" aria-label="Reconnect automatically" title="Reconnect automatically: after an unplug or a read error, connect again when the interface is back"><svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M10 14a4.5 4.5 0 0 0 6.4 0l3.2-3.2a4.5 4.5 0 0 0-6.4-6.4l-1.2 1.2M14 10a4.5 4.5 0 0 0-6.4 0l-3.2 3.2a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2"/></svg></button>
  <span class="bar-divider" aria-hidden="true"></span>
  <div class="session"><span id="session-dot" class="dot" aria-hidden="true"></span><span id="session-text">Waiting for interface</span></div>
  <div class="bar-actions">
    <span id="record-progress" class="record-progress" role="status" hidden></span>
    <button id="resume" class="primary" type="button" hidden>Resume live data</button>
    <button id="start" class="secondary" type="button" disabled>Start 60s scan</button>
    <button id="pause" class="secondary" type="button" disabled>Pause</button>
    <button id="record" class="primary" type="button" disabled>Record to file</button>
  </div>
</section>`;

export const INITIAL_NOTICE =
  "Connect your Lomex interface or ELM327 adapter and switch ignition ON; the engine can remain off. On the Lomex interface set CAN0 to RW: its first LED shows the link and the second shows the session (both red means a CAN fault); a short button press starts or pauses, and a long press clears the saved PID list.";

const FOOTER = `
<footer class="page-footer">
  <div class="footer-left"><span id="footer-dot" class="dot" aria-hidden="true"></span><span id="footer-state">Ready when you are</span></div>
  <div id="footer-right" class="footer-right">LOCAL CONNECTION <span class="footer-bullet">•</span> NO CLOUD REQUIRED</div>
</footer>`;

// The frame every feature draws into: each registered feature adds its navigation button, its
// view before the footer, a banner after the notice line, its sidebar tools and its dialogs.
export const SKELETON = `${SIDEBAR}
<main class="main-column">
${HEADER}
${CONNECTION_BAR}
  <div id="notice-line" class="notice-line">
    <p id="notice" class="notice" role="status" aria-live="polite">${INITIAL_NOTICE}</p>
    <button id="notice-action" class="primary" type="button" hidden></button>
  </div>
  <div class="recording-line">
    <p id="recording-status" class="footnote recording-status" role="status">RPM and speed use a 25 ms pair after discovery · recording saves dynamic PID data locally.</p>
    <button id="show-saved" class="link-button" type="button" hidden>Show in folder</button>
  </div>
${FOOTER}
</main>`;

export function writeSkeleton(root: HTMLElement): void {
  root.innerHTML = SKELETON;
}
