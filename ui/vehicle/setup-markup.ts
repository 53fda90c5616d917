// The fixed markup of the vehicle setup view. Only our own texts live here: every text from the
// user, the firmware or a stored profile is put on screen later as a text node.
import { DEFAULT_LIMITS } from "../kit/feature";
import { CUSTOM_READINGS_MARKUP } from "./custom-readings-markup";

const HEADING = `
<div class="setup-heading">
  <p class="eyebrow">VEHICLE SETUP · ABOUT ONE MINUTE</p>
  <h2>A dashboard that knows your vehicle.</h2>
  <p class="setup-lead">Connect once, discover available signals, and save a profile for next time.</p>
</div>`;

const STEPS = `
<ol class="setup-steps" aria-label="Setup progress">
  <li data-step="1"><span class="step-number">1</span><span class="step-text"><strong>Prepare vehicle</strong><small>Connect &amp; name</small></span></li>
  <li data-step="2"><span class="step-number">2</span><span class="step-text"><strong>Discover signals</strong><small>60-second scan</small></span></li>
  <li data-step="3"><span class="step-number">3</span><span class="step-text"><strong>Review &amp; save</strong><small>Make it yours</small></span></li>
</ol>`;

const CHECKS = `
<ul class="setup-checks">
  <li><strong>Switch the ignition on</strong><span>The engine can remain off.</span></li>
  <li><strong>Connect your adapter by USB</strong><span>Select its serial interface in the connection bar above, then connect.</span></li>
  <li id="setup-check-switches"><strong>Check the adapter switches</strong><span>Set CAN0 to RW and leave unused CAN1 on R.</span></li>
</ul>`;

const INPUTS = `
<div class="setup-fields">
  <label class="setup-field setup-field-wide"><span>What should we call this vehicle?</span>
    <input id="vehicle-name" type="text" maxlength="80" placeholder="e.g. Jaguar XF · 2015" autocomplete="off" spellcheck="false" aria-describedby="vehicle-name-error" />
    <span id="vehicle-name-error" class="field-error" hidden></span></label>
  <label class="setup-field"><span>Make</span>
    <input id="vehicle-make" type="text" maxlength="40" placeholder="e.g. Jaguar" autocomplete="off" spellcheck="false" /></label>
  <label class="setup-field"><span>Model</span>
    <input id="vehicle-model" type="text" maxlength="40" placeholder="e.g. XF" autocomplete="off" spellcheck="false" /></label>
  <label class="setup-field"><span>Year</span>
    <input id="vehicle-year" type="text" inputmode="numeric" maxlength="4" placeholder="e.g. 2015" autocomplete="off" /></label>
  <label class="setup-field"><span>Engine</span>
    <input id="vehicle-engine" type="text" maxlength="40" placeholder="e.g. 3.0 V6" autocomplete="off" spellcheck="false" /></label>
</div>
<label id="vehicle-vin-offer" class="setup-vin" hidden><input id="vehicle-use-vin" type="checkbox" checked autocomplete="off" />
  Identify this vehicle by the VIN it reported: <span id="vehicle-vin" class="setup-vin-text"></span></label>
<div id="vehicle-fuel" class="setup-choices" role="radiogroup" aria-labelledby="vehicle-fuel-title">
  <span id="vehicle-fuel-title" class="setup-choices-title">Fuel</span>
  <label><input type="radio" name="vehicle-fuel" value="petrol" checked autocomplete="off" /> Petrol</label>
  <label><input type="radio" name="vehicle-fuel" value="diesel" autocomplete="off" /> Diesel</label>
</div>
<div id="vehicle-visibility" class="setup-choices" role="radiogroup" aria-labelledby="vehicle-visibility-title">
  <span id="vehicle-visibility-title" class="setup-choices-title">Who can use this profile</span>
  <label><input type="radio" name="vehicle-visibility" value="private" checked autocomplete="off" /> Private</label>
  <label><input type="radio" name="vehicle-visibility" value="published" autocomplete="off" /> Published</label>
</div>
<details class="setup-details">
  <summary>Gauge display preferences</summary>
  <div class="setup-fields">
    <label class="setup-field"><span>RPM gauge ceiling</span>
      <input id="rpm-limit" type="number" min="1000" max="20000" step="100" value="${DEFAULT_LIMITS.rpmMax}" autocomplete="off" aria-describedby="rpm-limit-error" />
      <span id="rpm-limit-error" class="field-error" hidden></span></label>
    <label class="setup-field"><span>Speed ceiling (km/h)</span>
      <input id="speed-limit" type="number" min="20" max="400" step="10" value="${DEFAULT_LIMITS.speedMax}" autocomplete="off" aria-describedby="speed-limit-error" />
      <span id="speed-limit-error" class="field-error" hidden></span></label>
  </div>
  <p class="footnote">Display preferences only, not learned vehicle limits or safety thresholds.</p>
</details>`;

const PREPARE = `
<section id="setup-prepare" class="card setup-form" aria-labelledby="setup-prepare-title">
  <p class="caption">STEP 1 OF 3</p>
  <h3 id="setup-prepare-title">Let’s get connected</h3>
  <p class="setup-text">Park safely before starting. Keep the vehicle stationary throughout discovery.</p>
  ${CHECKS}
  ${INPUTS}
  <div class="setup-footer">
    <p id="setup-connection" class="footnote">Connect your adapter above to continue</p>
    <button id="learn-start" class="primary" type="button">Discover signals →</button>
  </div>
</section>`;

const RESULTS = `
<section id="setup-results" class="card setup-results" aria-labelledby="setup-result-title" hidden>
  <p class="setup-label-line"><span id="setup-step-label" class="caption">STEP 2 OF 3</span><span id="learn-stage" class="caption learn-stage">READY</span></p>
  <h3 id="setup-result-title">Getting to know your vehicle</h3>
  <p id="setup-result-help" class="setup-text">Keep the adapter connected and the ignition on.</p>
  <div id="learn-progress" class="learn-progress"></div>
  <div id="learn-summary" class="learn-summary"></div>
  <div class="setup-actions">
    <button id="learn-back" class="secondary" type="button">← Back to preparation</button>
    <button id="learn-finish" class="secondary" type="button" disabled>Finish early</button>
    <button id="learn-save" class="primary" type="button" disabled>Save on this computer</button>
    <button id="learn-cloud" class="secondary" type="button" disabled>Save to catalog</button>
  </div>
</section>`;

const GUIDE = `
<aside class="setup-guide card">
  <p class="eyebrow">WHAT TO EXPECT</p>
  <h3>Your vehicle, your signals.</h3>
  <p class="setup-text">We check which readings your vehicle supports and collect real replies. Your dashboard then shows the signals available to you.</p>
  <ul class="setup-notes">
    <li><strong>Read-only discovery</strong><span>No fault clearing, programming, or actuator commands.</span></li>
    <li><strong>Saved on this computer</strong><span>Name each vehicle so you can select the right profile when reconnecting.</span></li>
  </ul>
  <details class="setup-details">
    <summary>Adapter compatibility &amp; limitations</summary>
    <p id="setup-compat" class="footnote">Requires CAN / 500 kbit/s / 11-bit IDs. This firmware does not support 29-bit CAN, 250 kbit/s CAN, K-line or J1850.</p>
    <p class="footnote">Electric and manufacturer-specific data may require documented decoders and additional protocol support. Discovery cannot add a missing physical interface or infer redline from idle.</p>
  </details>
</aside>`;

const SAVED = `
<section class="setup-saved" aria-labelledby="setup-saved-title">
  <div class="section-heading">
    <div>
      <h2 id="setup-saved-title">Your vehicles</h2>
      <p class="section-line">Select the actual vehicle you connected. Matching ECUs or capabilities do not uniquely identify a car.</p>
    </div>
  </div>
  <div id="profile-list" class="profile-list"></div>
</section>`;

// The view's section, hidden until it is navigated to.
export const SETUP_VIEW_MARKUP = `
<section id="vehicle" class="view setup-view" hidden>
${HEADING}
${STEPS}
<div class="setup-workspace">
  <div class="setup-main">${PREPARE}${RESULTS}</div>
  ${GUIDE}
</div>
<p id="setup-message" class="setup-message muted" role="status" aria-live="polite"></p>
<div id="cloud-account-slot"></div>
${SAVED}
${CUSTOM_READINGS_MARKUP}
<div id="cloud-catalog-slot"></div>
</section>`;

// The vehicle banner, placed right after the notice line.
export const BANNER_MARKUP = `<div id="vehicle-banner" class="vehicle-banner" hidden></div>`;
