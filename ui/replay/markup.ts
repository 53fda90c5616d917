// The recordings view and the replay bar. Static texts only: file names and paths go in later as text.

export const RECORDINGS_VIEW_ID = "recordings";

export const RECORDINGS_MARKUP = `
<section id="recordings" class="view" hidden>
  <div class="section-heading">
    <div>
      <h2>Recordings</h2>
      <p class="section-line">Drives recorded to Documents / ZelkOBD Recordings. Replay one through every view, or export it as CSV.</p>
    </div>
    <div class="heading-actions">
      <input id="recordings-search" class="filter recordings-search" type="search" placeholder="Search recordings" aria-label="Search recordings" />
      <label class="csv-form-label" for="csv-form">CSV</label>
      <select id="csv-form" class="csv-form" aria-label="CSV form">
        <option value="every_reading" selected>Every reading</option>
        <option value="one_row_per_second">One row per second</option>
      </select>
      <button id="recordings-folder" class="secondary" type="button">Open folder</button>
      <button id="recordings-refresh" class="secondary" type="button">Refresh</button>
    </div>
  </div>
  <p id="recordings-status" class="footnote" role="status"></p>
  <div id="recordings-table" class="table-card card" hidden>
    <table class="signal-table recordings-table">
      <thead><tr><th scope="col">RECORDING</th><th scope="col">STARTED</th><th scope="col">DURATION</th><th scope="col">SIZE</th><th scope="col">INTERFACE</th><th scope="col" aria-label="Actions"></th></tr></thead>
      <tbody id="recording-rows"></tbody>
    </table>
    <button id="recordings-more" class="secondary recordings-more" type="button" hidden>Show more</button>
  </div>
  <div id="export-panel" class="export-panel card" hidden>
    <p id="export-text" class="export-text" role="status"></p>
    <progress id="export-progress" class="export-progress" max="1" value="0" aria-label="Export progress"></progress>
    <button id="export-cancel" class="secondary" type="button">Cancel</button>
  </div>
</section>`;

export const REPLAY_BAR_MARKUP = `
<section id="replay-bar" class="replay-bar card" aria-label="Replay" hidden>
  <span class="replay-title">REPLAY <span id="replay-name" class="replay-name"></span></span>
  <button id="replay-play" class="primary" type="button">Play</button>
  <div class="replay-speeds" role="group" aria-label="Replay speed">
    <button class="secondary replay-speed" type="button" data-speed="1" aria-pressed="true">1×</button>
    <button class="secondary replay-speed" type="button" data-speed="4" aria-pressed="false">4×</button>
    <button class="secondary replay-speed" type="button" data-speed="16" aria-pressed="false">16×</button>
  </div>
  <input id="replay-seek" class="replay-seek" type="range" min="0" max="0" step="1000" value="0" aria-label="Replay position" />
  <span id="replay-time" class="replay-time">0:00 / 0:00</span>
  <span id="replay-skipped" class="replay-skipped" role="status"></span>
  <span id="replay-gap" class="replay-skipped" role="status"></span>
  <button id="replay-stop" class="secondary" type="button">Stop replay</button>
</section>`;
