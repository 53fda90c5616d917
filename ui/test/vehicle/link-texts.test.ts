// @vitest-environment happy-dom
// Texts that name what is connected, in the real window: the interface's switches, its one CAN
// bus and its serial settings, or an ELM327 adapter and the bus it found.
import { afterEach, describe, expect, it } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import { startApp } from "../../shell/app";
import { handleSerialEvent } from "../../shell/connection-bar";
import type { Shell } from "../../shell/shell";
import { deviceLine, FakeHost, text } from "../shell/harness";
import { FakeClock } from "../support/fake-clock";
import { setLinkUp } from "../support/link";

const INTERFACE_HELLO = { type: "hello", device: "Lomex", firmware: "2.3.1", device_uuid: "lmq-175d254cf6cb" };
const ELM_HELLO = { type: "hello", device: "ELM327 v1.5", firmware: "1.5", link: "elm327", protocol: "ISO 9141-2" };

let shell: Shell | null = null;
afterEach(() => shell?.stopRenderTimer());

function connectedTo(hello: Record<string, unknown> | null): Shell {
  document.body.innerHTML = '<div id="app"></div>';
  const host = new FakeHost();
  host.replies.set("list_ports", []);
  shell = startApp(document.getElementById("app"), {
    host,
    desktop: true,
    clock: new FakeClock(),
    store: new MemoryStore(),
  })!;
  if (hello) {
    setLinkUp(shell.link, true);
    handleSerialEvent(shell, { connection: shell.link.generation, kind: "line", line: deviceLine(hello) });
  }
  shell.navigate("vehicle");
  shell.renderAll();
  return shell;
}

const switches = () => {
  const item = document.getElementById("setup-check-switches")!;
  return [item.querySelector("strong")!.textContent, item.querySelector("span")!.textContent];
};

describe("texts that follow the link", () => {
  it.each([
    [
      "nothing connected",
      null,
      ["Check the adapter switches", "Set CAN0 to RW and leave unused CAN1 on R."],
      "Requires CAN / 500 kbit/s / 11-bit IDs. This firmware does not support 29-bit CAN, 250 kbit/s CAN, K-line or J1850.",
      "NDJSON protocol v1 · 115200 baud · 8N1",
    ],
    [
      "the interface",
      INTERFACE_HELLO,
      ["Check the adapter switches", "Set CAN0 to RW and leave unused CAN1 on R."],
      "Requires CAN / 500 kbit/s / 11-bit IDs. This firmware does not support 29-bit CAN, 250 kbit/s CAN, K-line or J1850.",
      "NDJSON protocol v1 · 115200 baud · 8N1",
    ],
    [
      "an ELM327 over K-line",
      ELM_HELLO,
      ["Plug the adapter into the vehicle", "The ELM327 v1.5 has no switches to set."],
      "The ELM327 v1.5 finds the vehicle’s protocol itself: CAN, K-line or J1850. It found ISO 9141-2.",
      "ELM327 v1.5 adapter · ISO 9141-2",
    ],
  ])("with %s", (_, hello, check, compatibility, consoleLink) => {
    const s = connectedTo(hello);
    expect(switches()).toEqual(check);
    expect(text("setup-compat")).toBe(compatibility);
    s.navigate("terminal");
    s.renderAll();
    expect(text("console-link")).toBe(consoleLink);
  });

  it("goes back to the interface's texts once the ELM327's link is gone and the interface connects", () => {
    const s = connectedTo(ELM_HELLO);
    handleSerialEvent(s, { connection: s.link.generation, kind: "closed", line: "" });
    s.store.forgetLink();
    setLinkUp(s.link, true);
    handleSerialEvent(s, { connection: s.link.generation, kind: "line", line: deviceLine(INTERFACE_HELLO) });
    s.renderAll();
    expect(switches()).toEqual(["Check the adapter switches", "Set CAN0 to RW and leave unused CAN1 on R."]);
  });
});
