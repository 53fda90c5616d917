// The widget grid: keeps one card per shown widget and updates it in place between renders.
import type { CardModel } from "./card-model";
import { html } from "./dom";
import type { TemperatureUnit } from "./units";
import { WidgetCard, cardShape } from "./widget-card";

function emptyCard(): HTMLElement {
  const card = html("article", "widget-card widget-empty");
  html("h3", "widget-empty-title", card, "Your dashboard is clear");
  html("p", "widget-empty-text", card, "Open ⚙ settings to choose your instruments.");
  return card;
}

export class DashboardGrid {
  private readonly cards = new Map<string, WidgetCard>();
  private empty: HTMLElement | null = null;

  constructor(readonly container: HTMLElement) {}

  render(models: readonly CardModel[], temperatureUnit: TemperatureUnit): void {
    if (models.length === 0) {
      this.cards.clear();
      this.empty ??= emptyCard();
      if (this.container.firstChild !== this.empty || this.container.childNodes.length !== 1) {
        this.container.replaceChildren(this.empty);
      }
      return;
    }
    this.empty?.remove();
    const shown = new Set<string>();
    models.forEach((model, index) => {
      const key = model.spec.key;
      shown.add(key);
      let card = this.cards.get(key);
      if (!card || card.shape !== cardShape(model)) {
        card?.element.remove();
        card = new WidgetCard(model);
        this.cards.set(key, card);
      }
      card.update(model, temperatureUnit);
      const at = this.container.children[index];
      if (at !== card.element) this.container.insertBefore(card.element, at ?? null);
    });
    for (const [key, card] of this.cards) {
      if (shown.has(key)) continue;
      card.element.remove();
      this.cards.delete(key);
    }
    // Anything else in the container (left there before the first render) goes.
    const container = this.container;
    while (container.children.length > models.length) container.lastElementChild?.remove();
  }
}
