// The guided-learning panel: draws the model into its container and turns clicks into model
// operations. The composition root hands it its hooks and calls `render` and `packet`.
import { setDisabled, setText } from "../../kit/dom";
import type { DeviceMessage } from "../../protocol/messages";
import { LearningModel, type LearningDeps } from "./learning-model";
import { EvidenceTable } from "./evidence-table";
import { stagesMarkup } from "./learning-markup";
import { visibleRows } from "./learning-row";
import { STAGES } from "./stages";

export interface LearningPanelDeps extends LearningDeps {
  // The element the panel is appended to: the end of the vehicle setup view.
  readonly container: HTMLElement;
}

export interface LearningPanel {
  // Brings the panel up to date; called with the setup view's render.
  render(): void;
  // Every validated device message, after the setup view has seen it; true when it changed
  // what the panel shows or has to write.
  packet(message: DeviceMessage): boolean;
  // Writes whatever progress is still pending.
  flush(): void;
  // Writes progress that has waited its 2 s, without drawing; true while some still waits.
  tick(): boolean;
}

const NOTE =
  "✓ Advertised → ✓ Responding → ✓ Decoded → ✓ Verified by you. No reply means not confirmed. Raw responses require a documented decoder; discovery cannot infer their meaning.";

const SKELETON = `
  <div class="learning-head">
    <div class="learning-heading">
      <h2>Guided PID learning</h2>
      <p id="learning-lead" class="learning-lead"></p>
    </div>
    <button type="button" id="learning-scan" class="button primary">Collect more readings</button>
  </div>
  <div id="learning-stages" class="learning-stages" role="group" aria-label="Learning stage"></div>
  <p id="learning-guide" class="learning-guide"></p>
  <p id="learning-message" class="learning-message" role="status" aria-live="polite"></p>
  <div class="learning-tools">
    <label class="learning-search-label" for="learning-search">Search learned PIDs</label>
    <input id="learning-search" class="filter learning-search" type="search" autocomplete="off"
      spellcheck="false" placeholder="Filter PID, ECU or signal" />
    <button type="button" id="learning-widgets" class="button secondary">Enable decoded widgets</button>
  </div>
  <p class="learning-note footnote">${NOTE}</p>
  <div class="learning-table-wrap">
    <table class="learning-table">
      <thead>
        <tr><th>ECU / PID</th><th>Signal / observed range</th><th>Evidence checklist</th><th>Guided check</th></tr>
      </thead>
      <tbody id="learning-rows"></tbody>
    </table>
  </div>`;

function element<T extends HTMLElement>(root: HTMLElement, selector: string): T {
  const found = root.querySelector<T>(selector);
  if (!found) throw new Error(`Missing element ${selector}`);
  return found;
}

class PanelView {
  readonly root: HTMLElement;
  readonly scan: HTMLButtonElement;
  readonly lead: HTMLElement;
  readonly stages: HTMLElement;
  readonly guide: HTMLElement;
  readonly message: HTMLElement;
  readonly search: HTMLInputElement;
  readonly widgets: HTMLButtonElement;
  readonly table: EvidenceTable;
  private drawnStages = "";

  constructor(container: HTMLElement) {
    this.root = container.ownerDocument.createElement("section");
    this.root.className = "card learning-panel";
    this.root.setAttribute("aria-label", "Guided PID learning");
    this.root.innerHTML = SKELETON;
    container.append(this.root);
    this.scan = element(this.root, "#learning-scan");
    this.lead = element(this.root, "#learning-lead");
    this.stages = element(this.root, "#learning-stages");
    this.guide = element(this.root, "#learning-guide");
    this.message = element(this.root, "#learning-message");
    this.search = element(this.root, "#learning-search");
    this.widgets = element(this.root, "#learning-widgets");
    this.table = new EvidenceTable(element(this.root, "#learning-rows"));
  }

  // The stage row, redrawn only when its markup changed.
  stageMarkup(html: string): void {
    if (this.drawnStages === html) return;
    this.drawnStages = html;
    this.stages.innerHTML = html;
  }
}

// Names the vehicle the evidence belongs to, or asks for one.
function leadText(name: string | null): string {
  return name === null
    ? "Select a saved vehicle above. Progress belongs to that vehicle and ECU."
    : `Learning for ${name}. Progress belongs to this vehicle and ECU.`;
}

function draw(view: PanelView, model: LearningModel, name: string | null): void {
  setText(view.lead, leadText(name));
  setDisabled(view.scan, !model.canCollect());
  setDisabled(view.widgets, !model.hasProfile);
  view.stageMarkup(stagesMarkup(model.stage, model.hasProfile));
  setText(view.guide, STAGES[model.stage]?.guide ?? "");
  setText(view.message, model.statusText());
  view.table.draw(visibleRows(model.rows, model.filter));
}

// "2024:12" -> [2024, 12]
function parseRowId(text: string): [number, number] | null {
  const match = /^(\d+):(\d+)$/.exec(text);
  return match ? [Number(match[1]), Number(match[2])] : null;
}

function attach(view: PanelView, model: LearningModel, render: () => void): void {
  view.scan.addEventListener("click", () => {
    const started = model.collect();
    render();
    void started.then(render);
  });
  view.widgets.addEventListener("click", () => {
    model.enableWidgets();
    render();
  });
  view.search.addEventListener("input", () => {
    model.setFilter(view.search.value);
    render();
  });
  view.root.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target.closest("button") : null;
    if (!target || target.disabled) return;
    const { learningStage, verify } = target.dataset;
    if (learningStage !== undefined) {
      model.chooseStage(Number(learningStage));
      render();
    } else if (verify !== undefined) {
      const id = parseRowId(verify);
      if (id) model.verify(...id);
      render();
      // The row was drawn anew: the focus stays on its button, not on the page.
      view.root.querySelector<HTMLButtonElement>(`[data-verify="${CSS.escape(verify)}"]`)?.focus();
    }
  });
  // Evidence written at most every 2 s must not be lost when the window goes away.
  const save = () => model.flush();
  const page = view.root.ownerDocument;
  page.addEventListener("visibilitychange", () => {
    if (page.visibilityState === "hidden") save();
  });
  page.defaultView?.addEventListener("pagehide", save);
  page.defaultView?.addEventListener("beforeunload", save);
}

export function createLearningPanel(deps: LearningPanelDeps): LearningPanel {
  const model = new LearningModel(deps);
  const view = new PanelView(deps.container);
  const render = (): void => {
    model.tick();
    // A hidden view is not drawn; it catches up on the render that shows it.
    if (!view.root.closest("[hidden]")) draw(view, model, deps.profile()?.name ?? null);
  };
  attach(view, model, render);
  render();
  return {
    render,
    packet: (message) => model.packet(message),
    flush: () => model.flush(),
    tick: () => {
      model.tick();
      return model.waiting();
    },
  };
}
