// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { choosePort, type Port, PortPicker } from "../../shell/port-picker";
import { writeSkeleton } from "../../shell/skeleton";
import { WIFI_ADDRESS_KEY, WifiAddressField } from "../../shell/wifi-address";
import { MemoryStore } from "../../kit/local-store";

const ports = (...paths: string[]): Port[] => paths.map((path) => ({ path, label: `Label ${path}` }));

describe("choosePort", () => {
  it.each([
    [
      "a Bluetooth port first, a usbmodem second",
      ports("/dev/cu.Bluetooth-Incoming", "/dev/cu.usbmodem1101"),
      "",
      "/dev/cu.usbmodem1101",
    ],
    ["nothing matches", ports("/dev/ttyS0", "/dev/cu.Bluetooth"), "", ""],
    [
      "call-out node listed before dial-in",
      ports("/dev/cu.usbserial-10", "/dev/tty.usbserial-10"),
      "",
      "/dev/cu.usbserial-10",
    ],
    ["COM3", ports("/dev/ttyS0", "COM3"), "", "COM3"],
    ["com12 in lower case", ports("/dev/ttyS0", "com12"), "", "com12"],
    ["COM without a digit", ports("/dev/COMx", "/dev/ttyS1"), "", ""],
    ["ttyUSB in any case", ports("/dev/ttyS0", "/dev/ttyusb0"), "", "/dev/ttyusb0"],
    ["kept while still listed", ports("/dev/ttyUSB0", "/dev/ttyS1"), "/dev/ttyS1", "/dev/ttyS1"],
    [
      "vanished: chosen again by pattern",
      ports("/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyUSB1"),
      "/dev/ttyUSB0",
      "/dev/ttyUSB1",
    ],
    ["vanished with no match left", ports("/dev/ttyS1"), "/dev/ttyUSB0", ""],
    ["an empty list", [], "/dev/ttyUSB0", ""],
  ])("%s", (_, list, selected, expected) => {
    expect(choosePort(list, selected)).toBe(expected);
  });
});

describe("port picker", () => {
  let picker: PortPicker;
  let store: MemoryStore;
  const trigger = () => document.getElementById("port") as HTMLButtonElement;
  const list = () => document.getElementById("port-options")!;
  const options = () => [...list().querySelectorAll<HTMLElement>(".port-option")];
  const focused = () => (document.activeElement as HTMLElement | null)?.dataset.path;
  const key = (target: Element, k: string) => {
    const event = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };

  beforeEach(() => {
    document.body.innerHTML = '<div id="app"></div><button id="elsewhere">x</button>';
    writeSkeleton(document.getElementById("app")!);
    picker = new PortPicker();
    store = new MemoryStore();
    picker.attach(store);
    picker.setPorts(ports("/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"));
  });

  it("draws the chosen port's label and marks its option selected", () => {
    expect(document.getElementById("port-value")!.textContent).toBe("Label /dev/ttyUSB0");
    // The ports, then the Wi-Fi adapter.
    expect(options().map((o) => o.getAttribute("aria-selected"))).toEqual(["false", "true", "false", "false"]);
    expect(options().at(-1)!.textContent).toBe("Wi-Fi adapter…");
    expect(list().hidden).toBe(true);
  });

  it.each([
    [[], "No serial ports found"],
    [ports("/dev/ttyS0"), "Select a serial port…"],
  ])("shows the empty or unchosen text for %j", (list_, trigger_) => {
    picker.setPorts(list_);
    expect(document.getElementById("port-value")!.textContent).toBe(trigger_);
    if (!list_.length) expect(list().querySelector(".port-empty")!.textContent).toBe("No serial ports found");
  });

  it("opens with Down on the selected option and with Up on the last", () => {
    expect(key(trigger(), "ArrowDown")).toBe(true);
    expect(trigger().getAttribute("aria-expanded")).toBe("true");
    expect(focused()).toBe("/dev/ttyUSB0");
    picker.close();
    expect(key(trigger(), "ArrowUp")).toBe(true);
    expect(focused()).toBe("wifi");
  });

  it("moves focus with wrapping arrows, Home and End", () => {
    picker.open(true);
    const steps: [string, string][] = [
      ["ArrowDown", "/dev/ttyS0"],
      ["ArrowUp", "wifi"],
      ["ArrowUp", "/dev/ttyUSB1"],
      ["Home", "/dev/ttyS0"],
      ["End", "wifi"],
    ];
    for (const [k, path] of steps) {
      expect(key(document.activeElement!, k)).toBe(true);
      expect(focused()).toBe(path);
    }
  });

  it.each(["Enter", " "])("chooses the focused option with %j and returns focus", (k) => {
    picker.open();
    key(document.activeElement!, "Home");
    key(document.activeElement!, k);
    expect(picker.selectedPath).toBe("/dev/ttyS0");
    expect(list().hidden).toBe(true);
    expect(document.activeElement).toBe(trigger());
    expect(document.getElementById("port-value")!.textContent).toBe("Label /dev/ttyS0");
  });

  it("chooses by click and toggles by clicking the trigger", () => {
    trigger().click();
    expect(list().hidden).toBe(false);
    options()[2]!.click();
    expect(picker.selectedPath).toBe("/dev/ttyUSB1");
    trigger().click();
    trigger().click();
    expect(list().hidden).toBe(true);
  });

  it("closes on Escape, on an outside click and on focus moving outside", () => {
    picker.open();
    key(document.body, "Escape");
    expect(list().hidden).toBe(true);
    expect(document.activeElement).toBe(trigger());

    picker.open();
    document.getElementById("elsewhere")!.click();
    expect(list().hidden).toBe(true);

    picker.open();
    document.getElementById("elsewhere")!.focus();
    expect(list().hidden).toBe(true);
  });

  it("shows device labels as text", () => {
    picker.setPorts([{ path: "/dev/ttyUSB9", label: '<img src=x onerror="window.hit=1">' }]);
    expect(list().querySelector("img")).toBeNull();
    expect(options()[0]!.textContent).toBe('<img src=x onerror="window.hit=1">');
  });

  describe("the Wi-Fi adapter", () => {
    const field = () => document.getElementById("wifi-address") as HTMLInputElement;
    const refusal = () => document.getElementById("wifi-address-error")!;
    const chooseWifi = () => {
      trigger().click();
      options().at(-1)!.click();
    };

    it("shows its address field, with the usual address until one is remembered", () => {
      expect(field().hidden).toBe(true);
      chooseWifi();
      expect(document.getElementById("port-value")!.textContent).toBe("Wi-Fi adapter…");
      expect(field().hidden).toBe(false);
      expect(field().value).toBe("192.168.0.10:35000");
      expect(picker.target()).toBe("tcp://192.168.0.10:35000");

      field().value = "10.0.0.7:23";
      expect(picker.target()).toBe("tcp://10.0.0.7:23");
      expect(store.getItem(WIFI_ADDRESS_KEY)).toBe("10.0.0.7:23");
      options()[0]!.click();
      expect(field().hidden).toBe(true);
      expect(picker.target()).toBe("/dev/ttyS0");

      field().value = "";
      expect(new WifiAddressField(store).address).toBe("10.0.0.7:23");
    });

    it.each(["192.168.0.10", "192.168.0.10:0", "192.168.0.10:70000", ":35000", "adapter :35000", ""])(
      "refuses %j in the field, with the focus there",
      (address) => {
        chooseWifi();
        field().value = address;
        expect(picker.target()).toBeNull();
        expect(document.activeElement).toBe(field());
        expect(field().getAttribute("aria-invalid")).toBe("true");
        expect(refusal().hidden).toBe(false);
        expect(refusal().textContent).toBe("Enter the adapter's address as host:port, for example 192.168.0.10:35000.");
        expect(store.getItem(WIFI_ADDRESS_KEY)).toBeNull();
        field().value = "[fe80::1]:35000";
        field().dispatchEvent(new Event("input"));
        expect(refusal().hidden).toBe(true);
        expect(picker.target()).toBe("tcp://[fe80::1]:35000");
      },
    );

    it("stays chosen across a new port list, and a tcp:// address chooses it", () => {
      chooseWifi();
      picker.setPorts(ports("/dev/ttyUSB0"));
      expect(picker.wifiChosen).toBe(true);
      options()[0]!.click();
      picker.setPorts(ports("/dev/ttyUSB0"), "tcp://127.0.0.1:35001");
      expect(picker.selectedPath).toBe("tcp://127.0.0.1:35001");
      expect(field().value).toBe("127.0.0.1:35001");
    });
  });
});
