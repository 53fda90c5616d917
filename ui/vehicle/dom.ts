// Element building for the vehicle views: every text goes in as a text node.

export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className = "",
  ...children: (Node | string)[]
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  if (className) element.className = className;
  element.append(...children);
  return element;
}

// Replaces a container's content only when what it shows changed; `key` names that content.
export class DrawnContent {
  private key: string | null = null;

  constructor(readonly container: HTMLElement) {}

  draw(key: string, build: () => Node[]): void {
    if (key === this.key) return;
    this.key = key;
    this.container.replaceChildren(...build());
  }
}
