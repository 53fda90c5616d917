// The custom readings card of the vehicle view: the active vehicle's own readings and the form
// that adds one, each field with its own error line.

const field = (id: string, label: string, placeholder: string, extra = ""): string => `
    <label class="setup-field" for="custom-${id}">${label}
      <input id="custom-${id}" type="text" placeholder="${placeholder}" autocomplete="off" spellcheck="false" aria-describedby="custom-${id}-error" ${extra}/>
      <span id="custom-${id}-error" class="field-error" hidden></span></label>`;

export const CUSTOM_READINGS_MARKUP = `
<section id="custom-readings" class="card setup-form" aria-labelledby="custom-readings-title" hidden>
  <h3 id="custom-readings-title">Custom readings</h3>
  <p class="setup-text">Readings the vehicle's makers added: a request to one ECU and a formula over the reply's bytes A, B, C … after the echoed identifier.</p>
  <p id="custom-link-note" class="footnote"></p>
  <ul id="custom-list" class="custom-list"></ul>
  <div class="setup-fields">${field("name", "Name", "e.g. Gearbox oil temperature")}${field("unit", "Unit", "e.g. °C")}${field("header", "ECU", "e.g. 7E1")}${field("request", "Request", "e.g. 22 1154")}${field("formula", "Formula", "e.g. A-40")}${field("min", "Minimum", "e.g. -40", 'value="0"')}${field("max", "Maximum", "e.g. 150", 'value="100"')}${field("decimals", "Decimals", "e.g. 1", 'value="0"')}${field("period", "Every (s)", "1", 'value="1"')}
  </div>
  <p id="custom-test-result" class="footnote" role="status" aria-live="polite"></p>
  <div class="setup-actions">
    <button id="custom-test" class="secondary" type="button">Test</button>
    <button id="custom-add" class="primary" type="button">Add reading</button>
    <button id="custom-export" class="secondary" type="button">Export readings</button>
    <label class="secondary file-button" for="custom-import">Import readings<input id="custom-import" type="file" accept="application/json,.json" hidden /></label>
  </div>
</section>`;
