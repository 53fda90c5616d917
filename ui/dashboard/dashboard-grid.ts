// The widget grid: keeps one card per shown widget and updates it in place between renders.
import type { CardModel } from "./card-model";
import { OrderedChildren, html } from "../kit/dom";
import type { DisplayUnits } from "../kit/units";
import { WidgetCard, cardShape } from "./widget-card";

function emptyCard(): HTMLElement {
  const card = html("article", "widget-card widget-empty");
  html("h3", "widget-empty-title", card, "Your dashboard is clear");
  html("p", "widget-empty-text", card, "Open ⚙ settings to choose your instruments.");
  return card;
}

export class DashboardGrid {
  private readonly cards = new Map<string, WidgetCard>();
  private readonly children: OrderedChildren;
  private readonly empty = emptyCard();

  constructor(readonly container: HTMLElement) {
    this.children = new OrderedChildren(container);
  }

  render(models: readonly CardModel[], units: DisplayUnits): void {
    if (models.length === 0) {
      this.cards.clear();
      this.children.set([this.empty]);
      return;
    }
    const shown = models.map((model) => {
      const key = model.spec.key;
      let card = this.cards.get(key);
      if (!card || card.shape !== cardShape(model)) {
        card = new WidgetCard(model);
        this.cards.set(key, card);
      }
      card.update(model, units);
      return card;
    });
    if (this.cards.size !== shown.length) {
      const keep = new Set(shown);
      for (const [key, card] of this.cards) if (!keep.has(card)) this.cards.delete(key);
    }
    this.children.set(shown.map((card) => card.element));
  }
}
