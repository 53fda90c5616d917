// The live dashboard's markup: its view with the interface-health card, the settings button in
// the sidebar and the widget settings dialog. Static texts only.

import { UNIT_KINDS, UNIT_KIND_NAMES, unitChoices, unitLabel } from "../kit/units";

export const OVERVIEW_MARKUP = `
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

export const SETTINGS_BUTTON_MARKUP = `
    <button id="dashboard-settings" class="icon-button" type="button" aria-label="Dashboard widget settings" title="Dashboard widgets">⚙</button>`;

// One group of radios per unit kind, named "<kind>-unit", in the table's order.
const UNIT_GROUPS_MARKUP = UNIT_KIND_NAMES.map(
  (kind) => `  <fieldset class="unit-group">
    <legend>${UNIT_KINDS[kind].title} units</legend>
${unitChoices(kind)
  .map(
    (unit) => `    <label><input type="radio" name="${kind}-unit" value="${unit}" /> ${unitLabel(kind, unit)}</label>`,
  )
  .join("\n")}
  </fieldset>`,
).join("\n");

// Outside the views, so alarms are said whichever view is open.
const ALARM_REGION_MARKUP = `
<div id="alarm-announcements" class="alarm-announcements" role="log" aria-live="assertive" aria-label="Alarms"></div>`;

export const WIDGET_SETTINGS_MARKUP = `${ALARM_REGION_MARKUP}
<dialog id="widget-settings" class="settings-dialog" aria-labelledby="widget-settings-title">
  <div class="dialog-head">
    <div>
      <h2 id="widget-settings-title">Dashboard widgets</h2>
      <p class="section-line">Choose the instruments shown on your dashboard.</p>
    </div>
    <button id="close-widget-settings" class="icon-button" type="button" aria-label="Close settings">×</button>
  </div>
  <p class="footnote">Selections are saved on this device. Availability depends on your vehicle and firmware.</p>
${UNIT_GROUPS_MARKUP}
  <div id="widget-choices" class="widget-choices"></div>
  <div class="dialog-foot">
    <button id="reset-widgets" class="secondary" type="button">Restore defaults</button>
    <button id="done-widgets" class="primary" type="button">Done</button>
  </div>
</dialog>`;
