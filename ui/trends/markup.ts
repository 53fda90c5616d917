// The Trends view's markup. Static texts only.
import { MAX_TRENDS, TREND_WINDOWS } from "./trend-model";

const windowButtons = TREND_WINDOWS.map(
  (w) => `<button class="segment" type="button" data-window="${w.ms}" aria-pressed="false">${w.label}</button>`,
).join("");

export const TRENDS_MARKUP = `
<section id="trends" class="view" hidden>
  <div class="section-heading">
    <div>
      <h2>Trends</h2>
      <p class="section-line">Readings over time, on one time axis with one value axis per unit.</p>
    </div>
    <span id="trend-caption" class="caption">LIVE</span>
  </div>
  <div class="trends-layout">
    <fieldset class="trend-picker card">
      <legend>Readings</legend>
      <p class="footnote">Choose up to ${MAX_TRENDS}.</p>
      <input id="trend-search" class="filter trend-search" type="search" placeholder="Search readings…" aria-label="Search readings" autocomplete="off" spellcheck="false" />
      <div id="trend-choices" class="trend-choices"></div>
    </fieldset>
    <div class="trend-main card">
      <div class="trend-controls">
        <div class="segmented" role="group" aria-label="Time window">${windowButtons}</div>
        <div class="heading-actions">
          <button id="trend-earlier" class="secondary" type="button">Earlier</button>
          <button id="trend-later" class="secondary" type="button">Later</button>
          <button id="trend-pause" class="secondary" type="button">Pause</button>
          <button id="trend-export-csv" class="secondary" type="button">Export CSV</button>
          <button id="trend-export-png" class="secondary" type="button">Export PNG</button>
        </div>
      </div>
      <div class="trend-compare">
        <label for="trend-compare-drive">Compare with</label>
        <select id="trend-compare-drive" class="trend-select"><option value="">No recording</option></select>
        <label for="trend-offset">Offset (s)</label>
        <input id="trend-offset" class="trend-offset" type="number" step="1" value="0" />
        <span id="trend-compare-status" class="trend-compare-status" role="status"></span>
      </div>
      <div class="trend-stage">
        <div id="trend-plot" class="trend-plot" tabindex="0" role="group" aria-label="Trend plot" aria-describedby="trend-plot-help"></div>
        <p id="trend-empty" class="trend-empty">Choose readings to plot them.</p>
      </div>
      <p id="trend-plot-help" class="footnote">On the plot: drag to zoom to a span and double-click to return; left and right arrows move the cursor, Page Up and Page Down scroll, Escape hides the cursor. Click a reading below to hide or show its line.</p>
      <p id="trend-time" class="caption">Newest · —</p>
      <ul id="trend-readout" class="trend-readout" aria-label="Values at the cursor"></ul>
    </div>
  </div>
</section>`;
