// The Diagnostics view's markup and the clear confirmation. Static texts only.
import { CLEAR_CONFIRMATION, SAVE_FIRST } from "./clear-rules";

export const DIAGNOSTICS_MARKUP = `
<section id="diagnostics" class="view" hidden>
  <div class="section-heading">
    <div>
      <h2>Diagnostics</h2>
      <p class="section-line">Check-engine lamp, fault codes, readiness monitors, freeze frame and vehicle identity.</p>
    </div>
    <div class="heading-actions">
      <button id="diag-read" class="primary" type="button">Read vehicle</button>
      <button id="diag-clear" class="secondary" type="button">Clear codes</button>
      <button id="diag-save" class="secondary" type="button">Save report</button>
    </div>
  </div>
  <p id="diag-status" class="footnote" role="status"></p>
  <div id="diag-body" class="diag-body"></div>
  <p class="footnote">Reports save to Documents / ZelkOBD Reports as JSON and as a printable page.</p>
</section>`;

export const CLEAR_DIALOG_MARKUP = `
<dialog id="diag-confirm" class="settings-dialog diag-confirm" aria-labelledby="diag-confirm-title" aria-describedby="diag-confirm-text">
  <div class="dialog-head">
    <h2 id="diag-confirm-title">Clear the fault codes?</h2>
  </div>
  <p id="diag-confirm-text" class="diag-confirm-text">${CLEAR_CONFIRMATION} ${SAVE_FIRST}</p>
  <div class="dialog-foot">
    <button id="diag-confirm-cancel" class="secondary" type="button">Cancel</button>
    <button id="diag-confirm-save" class="secondary" type="button">Save report, then clear</button>
    <button id="diag-confirm-clear" class="primary" type="button">Clear codes</button>
  </div>
</dialog>`;
