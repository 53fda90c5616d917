// The fixed window skeleton, written once at start-up. Only static texts live here: everything
// that comes from the device is put on screen later with textContent.

const SIDEBAR = `
<aside class="sidebar" aria-label="Zelk OBD workspace">
  <div class="sidebar-top">
    <a class="brand" href="#" aria-label="ZelkOBD home"><span class="brand-z">Z</span><span class="brand-elk">elk</span><span class="brand-rest"> OBD</span></a>
    <button id="sidebar-toggle" class="sidebar-toggle" type="button" aria-expanded="true" aria-label="Collapse sidebar">‹</button>
  </div>
  <p class="sidebar-caption">DIAGNOSTIC WORKSPACE</p>
  <nav class="sidebar-nav" aria-label="Main navigation">
    <button class="nav active" type="button" data-view="overview"><span class="nav-glyph">◎</span>Live dashboard</button>
    <button class="nav" type="button" data-view="signals"><span class="nav-glyph">≡</span>All OBD signals <span class="count" id="signal-count">0</span></button>
    <button class="nav" type="button" data-view="terminal"><span class="nav-glyph">›</span>Serial console</button>
  </nav>
  <div class="sidebar-settings">
    <button id="dashboard-settings" class="icon-button" type="button" aria-label="Dashboard widget settings" title="Dashboard widgets">⚙</button>
  </div>
</aside>`;

const HEADER = `
<header class="page-header">
  <div>
    <p class="eyebrow">VEHICLE TELEMETRY <span class="eyebrow-slash">/</span> LIVE SESSION</p>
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
  </div>
  <button id="refresh" class="icon-button" type="button" title="Refresh serial ports" aria-label="Refresh serial ports">↻</button>
  <button id="connect" class="primary" type="button">Connect interface ↗</button>
  <span class="bar-divider" aria-hidden="true"></span>
  <div class="session"><span id="session-dot" class="dot" aria-hidden="true"></span><span id="session-text">Waiting for interface</span></div>
  <div class="bar-actions">
    <button id="start" class="secondary" type="button" disabled>Start 60s scan</button>
    <button id="pause" class="secondary" type="button" disabled>Pause</button>
    <button id="record" class="primary" type="button" disabled>Record to file</button>
  </div>
</section>`;

export const INITIAL_NOTICE =
  "Connect your Lomex interface, switch ignition ON and set CAN0 to RW. The engine can remain off. The first LED shows the link and the second shows the session (both red means a CAN fault); a short button press starts or pauses, and a long press clears the saved PID list.";

const OVERVIEW = `
<section id="overview" class="view">
  <div class="section-heading">
    <h2>Powertrain overview</h2>
    <span id="ecu-label" class="caption">NO ECU SELECTED</span>
  </div>
  <div id="dashboard-widgets" class="widget-grid"></div>
  <details class="health-card card">
    <summary><span class="health-title">Interface health</span> <span id="health-caption" class="caption">OFFLINE</span></summary>
    <div id="health" class="health"></div>
  </details>
</section>`;

const SIGNALS = `
<section id="signals" class="view" hidden>
  <div class="section-heading">
    <div>
      <h2>All OBD signals</h2>
      <p class="section-line">Every responding ECU. Decoded values and original payload bytes.</p>
    </div>
    <input id="filter" class="filter" type="search" placeholder="Filter name, PID or ECU…" aria-label="Filter OBD signals" autocomplete="off" spellcheck="false" />
  </div>
  <div class="table-card card">
    <table class="signal-table">
      <thead><tr><th scope="col">ECU / PID</th><th scope="col">SIGNAL</th><th scope="col">VALUE</th><th scope="col">RAW PAYLOAD</th><th scope="col">UPDATED</th></tr></thead>
      <tbody id="signal-rows"></tbody>
    </table>
  </div>
  <p class="footnote">Polling discovers every advertised Mode 01 PID. Unknown definitions stay visible as raw bytes. Proprietary manufacturer data and other diagnostic services are outside this scan.</p>
</section>`;

const TERMINAL = `
<section id="terminal" class="view" hidden>
  <div class="section-heading">
    <div>
      <h2>Serial console</h2>
      <p class="section-line">Firmware telemetry, diagnostic payloads and device messages.</p>
    </div>
    <div class="heading-actions">
      <button id="file-log" class="secondary" type="button">Start file logging</button>
      <button id="freeze" class="secondary" type="button">Freeze view</button>
      <button id="clear" class="secondary" type="button">Clear</button>
    </div>
  </div>
  <p id="file-log-status" class="footnote" role="status">File logging off. Logs save to Documents / ZelkOBD Logs.</p>
  <pre id="console" class="console" tabindex="0" role="textbox" aria-readonly="true" aria-multiline="true" aria-label="Serial output"></pre>
  <p class="footnote">Last 300 lines · NDJSON protocol v1 · 115200 baud · 8N1</p>
</section>`;

const FOOTER = `
<footer class="page-footer">
  <div class="footer-left"><span id="footer-dot" class="dot" aria-hidden="true"></span><span id="footer-state">Ready when you are</span></div>
  <div id="footer-right" class="footer-right">LOCAL CONNECTION <span class="footer-bullet">•</span> NO CLOUD REQUIRED</div>
</footer>`;

const WIDGET_SETTINGS = `
<dialog id="widget-settings" class="settings-dialog" aria-labelledby="widget-settings-title">
  <div class="dialog-head">
    <div>
      <h2 id="widget-settings-title">Dashboard widgets</h2>
      <p class="section-line">Choose the instruments shown on your dashboard.</p>
    </div>
    <button id="close-widget-settings" class="icon-button" type="button" aria-label="Close settings">×</button>
  </div>
  <p class="footnote">Selections are saved on this device. Availability depends on your vehicle and firmware.</p>
  <fieldset class="unit-group">
    <legend>Speed units</legend>
    <label><input type="radio" name="speed-unit" value="km/h" /> km/h (kph)</label>
    <label><input type="radio" name="speed-unit" value="mph" /> mph</label>
  </fieldset>
  <fieldset class="unit-group">
    <legend>Temperature units</legend>
    <label><input type="radio" name="temperature-unit" value="°C" /> °C (Celsius)</label>
    <label><input type="radio" name="temperature-unit" value="°F" /> °F (Fahrenheit)</label>
  </fieldset>
  <div id="widget-choices" class="widget-choices"></div>
  <div class="dialog-foot">
    <button id="reset-widgets" class="secondary" type="button">Restore defaults</button>
    <button id="done-widgets" class="primary" type="button">Done</button>
  </div>
</dialog>`;

// The vehicle setup view adds its navigation button, its section before `overview` and its
// banner after `notice` when it is created.
export const SKELETON = `${SIDEBAR}
<main class="main-column">
${HEADER}
${CONNECTION_BAR}
  <p id="notice" class="notice" role="status" aria-live="polite">${INITIAL_NOTICE}</p>
  <p id="recording-status" class="footnote recording-status" role="status">RPM and speed use a 25 ms pair after discovery · recording saves dynamic PID data locally.</p>
${OVERVIEW}
${SIGNALS}
${TERMINAL}
${FOOTER}
</main>
${WIDGET_SETTINGS}`;

export function writeSkeleton(root: HTMLElement): void {
  root.innerHTML = SKELETON;
}
