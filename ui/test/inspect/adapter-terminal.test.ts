// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HELLO_FIRST, PAUSE_FIRST } from "../../inspect/command-box";
import { deviceLine, type Harness, makeShell, statusLine, text } from "../shell/harness";
import { setLinkUp } from "../support/link";

const SETTLE = { timeout: 10000 };
let h: Harness;

const line = (fields: Record<string, unknown>) => h.shell.takeLinkLine(deviceLine(fields));
const sent = () => h.host.commands("send_command").map((args) => args.command);
const input = () => document.getElementById("command-input") as HTMLInputElement;
function submit(value: string): void {
  input().value = value;
  document.getElementById("command-form")!.dispatchEvent(new Event("submit", { cancelable: true }));
}

function link(adapter: boolean, paused = true): void {
  if (adapter) line({ type: "hello", device: "ELM327 v1.5", firmware: "1.5", link: "elm327", protocol: "CAN" });
  else line({ type: "hello", device: "Lomex OBD-II Interface", firmware: "2.3.1" });
  h.shell.takeLinkLine(statusLine({ paused }));
  h.shell.renderAll();
}

beforeEach(() => {
  h = makeShell(true);
  setLinkUp(h.shell.link, true);
  h.shell.navigate("terminal");
});
// No frame left to draw once the file's page is gone.
afterEach(() => h.shell.stopRenderTimer());

describe("the console's box before the link's hello", () => {
  it.each([
    ["ATRV", []],
    ["01 0C", []],
    ["PING", ["PING"]],
  ])("%s goes out as %j", async (typed, commands) => {
    submit(typed);
    if (commands.length === 0) {
      expect(text("command-status")).toBe(`${typed}: ${HELLO_FIRST}`);
    } else {
      await vi.waitFor(() => expect(text("command-status")).toBe(`Sent ${typed}`), SETTLE);
    }
    expect(sent()).toEqual(commands);
  });

  it("sends the request once the adapter has said hello", async () => {
    submit("ATRV");
    link(true);
    submit("ATRV");
    await vi.waitFor(() => expect(sent()).toEqual(["RAW ATRV"]), SETTLE);
  });
});

describe("the console's box on an ELM327", () => {
  it.each([
    ["atrv", "RAW ATRV"],
    ["01 0c", "RAW 010C"],
    ["0902", "RAW 0902"],
    ["PAUSE", "PAUSE"],
  ])("sends %s as %s", async (typed, command) => {
    link(true);
    submit(typed);
    await vi.waitFor(() => expect(sent()).toEqual([command]), SETTLE);
  });

  it("shows the adapter's answer as it came, beside the translated lines", async () => {
    link(true);
    expect(input().placeholder).toMatch(/^Adapter request/);
    submit("ATRV");
    await vi.waitFor(() => expect(text("command-status")).toBe("Sent ATRV"), SETTLE);
    line({ type: "adapter_reply", ts_ms: 1, request: "ATRV", reply: "14.1V\\x0D\\x0D" });
    h.shell.renderAll();
    expect(text("command-status")).toBe("ATRV → 14.1V\\x0D\\x0D");
    expect(text("console")).toContain('"reply":"14.1V\\\\x0D\\\\x0D"');
  });

  it("shows an answer that comes back before the call that sent it has answered", async () => {
    link(true);
    h.host.hold.add("send_command");
    submit("ATRV");
    await vi.waitFor(() => expect(h.host.held.has("send_command")).toBe(true), SETTLE);
    line({ type: "adapter_reply", ts_ms: 1, request: "ATRV", reply: "14.1V\\x0D\\x0D" });
    h.host.held.get("send_command")?.();
    await vi.waitFor(() => expect(input().value).toBe(""), SETTLE);
    expect(text("command-status")).toBe("ATRV → 14.1V\\x0D\\x0D");
  });

  it.each([
    ["ATZ", /^ATZ: The console sends only AT commands that read \(ATRV, ATI/],
    ["ATSP0", /^ATSP0: The console sends only AT commands that read/],
    ["010", /^010: An OBD request is whole bytes in hex, one to seven of them/],
    ["0102030405060708", /^0102030405060708: An OBD request is whole bytes/],
  ])("refuses %s before sending anything", (typed, expected) => {
    link(true);
    submit(typed);
    expect(text("command-status")).toMatch(expected);
    expect(sent()).toEqual([]);
  });

  it("asks for live data to be paused first", () => {
    link(true, false);
    submit("010C");
    expect(text("command-status")).toBe(`010C: ${PAUSE_FIRST}`);
    expect(sent()).toEqual([]);
  });

  it.each(["04", "14FFFFFF", "2E F190 00", "2F", "31 01", "3B"])(
    "sends %s, which changes the vehicle, only when it is sent again",
    async (typed) => {
      link(true);
      submit(typed);
      expect(text("command-status")).toBe(`${typed} changes what the vehicle holds or does. Send it again to confirm.`);
      expect(sent()).toEqual([]);
      submit(typed);
      await vi.waitFor(() => expect(sent()).toEqual([`RAW ${typed.replace(/\s/g, "")}`]), SETTLE);
    },
  );

  it("asks again when another request came between", async () => {
    link(true);
    submit("04");
    submit("010C");
    await vi.waitFor(() => expect(text("command-status")).toBe("Sent 010C"), SETTLE);
    submit("04");
    expect(text("command-status")).toMatch(/Send it again to confirm\.$/);
    expect(sent()).toEqual(["RAW 010C"]);
  });
});

describe("the console's box on the interface", () => {
  it("keeps the interface's command set", async () => {
    link(false);
    expect(input().placeholder).toMatch(/^Interface command/);
    submit("ATRV");
    await vi.waitFor(() => expect(sent()).toEqual(["ATRV"]), SETTLE);
  });
});
