// The signals table's and the serial console's markup. Static texts only.

export const SIGNALS_MARKUP = `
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

export const TERMINAL_MARKUP = `
<section id="terminal" class="view" hidden>
  <div class="section-heading">
    <div>
      <h2>Serial console</h2>
      <p class="section-line">Firmware telemetry, diagnostic payloads and device messages.</p>
    </div>
    <div class="heading-actions">
      <button id="file-log" class="secondary" type="button">Start file logging</button>
      <button id="console-save" class="secondary" type="button">Save…</button>
      <button id="freeze" class="secondary" type="button">Freeze view</button>
      <button id="clear" class="secondary" type="button">Clear</button>
    </div>
  </div>
  <p id="file-log-status" class="footnote" role="status">File logging off. Logs save to Documents / ZelkOBD Logs.</p>
  <div class="console-tools">
    <input id="console-filter" class="filter console-filter" type="search" placeholder="Filter lines…" aria-label="Filter console lines" autocomplete="off" spellcheck="false" />
    <button id="console-regex" class="secondary console-toggle" type="button" aria-pressed="false" title="Filter with a regular expression">Regex</button>
    <button id="console-times" class="secondary console-toggle" type="button" aria-pressed="false">Timestamps</button>
    <span id="console-filter-status" class="console-filter-status" role="status"></span>
  </div>
  <pre id="console" class="console" tabindex="0" role="textbox" aria-readonly="true" aria-multiline="true" aria-label="Serial output"></pre>
  <form id="command-form" class="command-form" autocomplete="off">
    <input id="command-input" class="filter command-input" type="text" placeholder="Interface command: PING, START, PAUSE…" aria-label="Interface command" spellcheck="false" maxlength="120" />
    <button id="command-send" class="primary" type="submit">Send</button>
    <span id="command-status" class="command-status" role="status"></span>
  </form>
  <p class="footnote">Last 300 lines · <span id="console-link">NDJSON protocol v1 · 115200 baud · 8N1</span> · <span id="console-invalid">No invalid lines</span></p>
</section>`;
