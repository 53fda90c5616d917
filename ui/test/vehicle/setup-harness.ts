import type { MemoryStore } from "../../kit/local-store";
import { BANNER_MARKUP, SETUP_VIEW_MARKUP } from "../../vehicle/setup-markup";
import { VehicleSetupView } from "../../vehicle/setup-view";
import { FakeClock } from "../support/fake-clock";

// The Vehicle page's set-up view over `store`, attached and drawn, with an adapter on the link
// or none: the commands it sent and the files it saved, in order.
export function openSetupView(store: MemoryStore, adapter: boolean) {
  document.body.innerHTML = "";
  const sent: string[] = [];
  const saved: { name: string; text: string }[] = [];
  const view = new VehicleSetupView({
    clock: new FakeClock(),
    store,
    linkUp: () => true,
    send: async (command) => {
      sent.push(command);
    },
    clearLive: () => {},
    navigate: () => {},
    newId: () => "id-1",
    adapter: () => (adapter ? { device: "ELM327 v1.5", protocol: "ISO 15765-4 (CAN 11/500)" } : null),
    saveText: async (name, text) => {
      saved.push({ name, text });
      return `/home/driver/${name}`;
    },
  });
  document.body.innerHTML = BANNER_MARKUP + SETUP_VIEW_MARKUP;
  view.attach();
  view.render();
  return { view, sent, saved };
}
