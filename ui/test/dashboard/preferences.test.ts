import { describe, expect, it } from "vitest";
import { DEFAULT_KEYS } from "../../dashboard/widget-specs";
import { PreferenceActions } from "../../dashboard/preference-actions";
import {
  STORE_KEYS,
  effectiveSize,
  effectiveStyle,
  loadPreferences,
  type PreferenceStore,
} from "../../dashboard/preferences";
import { widgetSpec } from "../../dashboard/widget-specs";
import { type DisplayUnits, type UnitKind, UNIT_KIND_NAMES, type UnitOf, unitField } from "../../kit/units";

type UnitChoices = Pick<DisplayUnits, "speedUnit" | "temperatureUnit" | "pressureUnit" | "economyUnit">;

class MemoryStore implements PreferenceStore {
  readonly items = new Map<string, string>();
  failWrites = false;
  constructor(entries: Record<string, string> = {}) {
    for (const [k, v] of Object.entries(entries)) this.items.set(k, v);
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error("QuotaExceededError");
    this.items.set(key, value);
  }
  removeItem(key: string): void {
    if (this.failWrites) throw new Error("SecurityError");
    this.items.delete(key);
  }
}

const spec = (key: string) => widgetSpec(key)!;

describe("loading the dashboard preferences", () => {
  const selectionCases: [string, string | undefined, string[]][] = [
    ["nothing stored", undefined, [...DEFAULT_KEYS]],
    ["known, unknown and repeated keys", '["rpm","warp_drive","rpm"]', ["rpm"]],
    ["an empty array", "[]", []],
    ["an empty object", "{}", [...DEFAULT_KEYS]],
    ["text that is not JSON", "rpm,speed", [...DEFAULT_KEYS]],
    ["JSON null", "null", [...DEFAULT_KEYS]],
    ["non-string elements", '[1,null,{"k":"rpm"},"speed"]', ["speed"]],
  ];
  it.each(selectionCases)("selection from %s", (_name, stored, expected) => {
    const store = new MemoryStore(stored === undefined ? {} : { [STORE_KEYS.widgets]: stored });
    expect([...loadPreferences(store).selected]).toEqual(expected);
  });

  it("keeps every entry under the key files already stored use", () => {
    expect(STORE_KEYS).toEqual({
      widgets: "zelk-obd-widgets",
      speedUnit: "zelk-obd-speed-unit",
      temperatureUnit: "zelk-obd-temperature-unit",
      pressureUnit: "zelk-obd-pressure-unit",
      economyUnit: "zelk-obd-economy-unit",
      styles: "zelk-obd-widget-styles",
      sizes: "zelk-obd-widget-sizes",
    });
  });

  const unitCases: [string | undefined, string | undefined, string, string][] = [
    [undefined, undefined, "km/h", "°C"],
    ["mph", "°F", "mph", "°F"],
    ['"mph"', '"°F"', "km/h", "°C"],
    ["MPH", "F", "km/h", "°C"],
    ["mph ", "°F\n", "km/h", "°C"],
  ];
  it.each(unitCases)("units stored as %j and %j", (speed, temperature, speedUnit, tempUnit) => {
    const entries: Record<string, string> = {};
    if (speed !== undefined) entries[STORE_KEYS.speedUnit] = speed;
    if (temperature !== undefined) entries[STORE_KEYS.temperatureUnit] = temperature;
    const prefs = loadPreferences(new MemoryStore(entries));
    expect([prefs.speedUnit, prefs.temperatureUnit]).toEqual([speedUnit, tempUnit]);
  });

  const newUnitCases: [string | undefined, string | undefined, string, string][] = [
    [undefined, undefined, "kPa", "L/100 km"],
    ["psi", "mpg UK", "psi", "mpg UK"],
    ["bar", "km/L", "bar", "km/L"],
    ["PSI", "mpg", "kPa", "L/100 km"],
    ['"bar"', "mpg US ", "kPa", "L/100 km"],
  ];
  it.each(newUnitCases)("pressure and economy stored as %j and %j", (pressure, economy, pressureUnit, economyUnit) => {
    const entries: Record<string, string> = {};
    if (pressure !== undefined) entries[STORE_KEYS.pressureUnit] = pressure;
    if (economy !== undefined) entries[STORE_KEYS.economyUnit] = economy;
    const prefs = loadPreferences(new MemoryStore(entries));
    expect([prefs.pressureUnit, prefs.economyUnit]).toEqual([pressureUnit, economyUnit]);
  });

  // Each unit kind: its stored entry, the choice made and the notice. The unreadable entry stays
  // as it was while the choice holds for the run; another kind chosen alongside is written.
  const lockedCases: [string, string, keyof UnitChoices, string, string][] = [
    [STORE_KEYS.speedUnit, "km/h", "speedUnit", "mph", "Speed units updated"],
    [STORE_KEYS.temperatureUnit, "°C", "temperatureUnit", "°F", "Temperature units updated"],
    [STORE_KEYS.pressureUnit, "psi", "pressureUnit", "bar", "Pressure units updated"],
    [STORE_KEYS.economyUnit, "mpg UK", "economyUnit", "km/L", "Economy units updated"],
  ];
  it.each(lockedCases)(
    "never writes over a %s entry the store could not read",
    (key, stored, field, chosen, notice) => {
      const [otherKey, otherUnit] =
        field === "speedUnit" ? [STORE_KEYS.temperatureUnit, "°F"] : [STORE_KEYS.speedUnit, "mph"];
      const store = new MemoryStore({ [key]: stored });
      const read = store.getItem.bind(store);
      store.getItem = (name) => {
        if (name === key) throw new Error("SecurityError");
        return read(name);
      };
      const notices: string[] = [];
      const actions = new PreferenceActions(loadPreferences(store), store, {
        showNotice: (text) => void notices.push(text),
        renderApp: () => {},
      });
      const choose = (chosenField: keyof UnitChoices, unit: string) => {
        const kind = UNIT_KIND_NAMES.find((k) => unitField(k) === chosenField)!;
        actions.setUnit(kind, unit as UnitOf<UnitKind>);
      };
      choose(field, chosen);
      choose(field === "speedUnit" ? "temperatureUnit" : "speedUnit", otherUnit);
      expect(actions.prefs[field]).toBe(chosen);
      expect([store.items.get(key), store.items.get(otherKey)]).toEqual([stored, otherUnit]);
      expect(notices).toEqual([`${notice}, but the preference could not be saved.`]);
    },
  );

  it("keeps only styles a widget may take and sizes that exist", () => {
    const prefs = loadPreferences(
      new MemoryStore({
        [STORE_KEYS.styles]: '{"gear":"dial","rpm":"bar","fuel":"gauge","nope":"bar"}',
        [STORE_KEYS.sizes]: '{"rpm":"3x3","speed":"4x4","map":"2X2","nope":"1x1","fuel":1}',
      }),
    );
    expect(effectiveStyle(prefs, spec("gear"))).toBe("digital");
    expect(effectiveStyle(prefs, spec("rpm"))).toBe("bar");
    expect(effectiveStyle(prefs, spec("fuel"))).toBe("dial");
    expect([...prefs.styles.keys()]).toEqual(["rpm"]);
    expect(Object.fromEntries(prefs.sizes)).toEqual({ rpm: "3x3" });
    expect(effectiveSize(prefs, spec("map"))).toBe("1x1");
  });

  it.each(["[]", "null", "not json", '"dial"'])("ignores style and size maps stored as %s", (text) => {
    const prefs = loadPreferences(new MemoryStore({ [STORE_KEYS.styles]: text, [STORE_KEYS.sizes]: text }));
    expect(prefs.styles.size + prefs.sizes.size).toBe(0);
  });

  it("reads each entry on its own when the store throws for some", () => {
    const store = new MemoryStore({ [STORE_KEYS.speedUnit]: "mph", [STORE_KEYS.widgets]: '["oil"]' });
    const flaky: PreferenceStore = {
      ...store,
      getItem: (key) => {
        if (key === STORE_KEYS.widgets) throw new Error("SecurityError");
        return store.getItem(key);
      },
      setItem: () => undefined,
      removeItem: () => undefined,
    };
    const prefs = loadPreferences(flaky);
    expect([...prefs.selected]).toEqual([...DEFAULT_KEYS]);
    expect(prefs.speedUnit).toBe("mph");
  });
});

describe("changing the dashboard preferences", () => {
  function setUp(entries: Record<string, string> = {}) {
    const store = new MemoryStore(entries);
    const notices: [string, boolean | undefined][] = [];
    let renders = 0;
    const actions = new PreferenceActions(loadPreferences(store), store, {
      showNotice: (text, error) => notices.push([text, error]),
      renderApp: () => (renders += 1),
    });
    return { store, notices, actions, renders: () => renders };
  }

  it("saves each change and renders", () => {
    const { store, actions, notices, renders } = setUp({ [STORE_KEYS.widgets]: '["oil"]' });
    actions.setSelected("rpm", true);
    actions.setSelected("oil", false);
    actions.setUnit("speed", "mph");
    actions.setUnit("temperature", "°F");
    expect(actions.chooseStyle("rpm", "bar")).toBe(true);
    expect(actions.chooseSize("rpm", "3x2")).toBe(true);
    expect(Object.fromEntries(store.items)).toEqual({
      [STORE_KEYS.widgets]: '["rpm"]',
      [STORE_KEYS.speedUnit]: "mph",
      [STORE_KEYS.temperatureUnit]: "°F",
      [STORE_KEYS.styles]: '{"rpm":"bar"}',
      [STORE_KEYS.sizes]: '{"rpm":"3x2"}',
    });
    expect(notices).toEqual([]);
    expect(renders()).toBe(6);
  });

  it("refuses styles and sizes the widget cannot take", () => {
    const { store, actions, renders } = setUp();
    expect(actions.chooseStyle("gear", "dial")).toBe(false);
    expect(actions.chooseSize("rpm", "4x4")).toBe(false);
    expect(actions.chooseStyle("warp", "digital")).toBe(false);
    expect(store.items.size).toBe(0);
    expect(renders()).toBe(0);
  });

  it("keeps a change that could not be saved and says so", () => {
    const { store, actions, notices } = setUp();
    store.failWrites = true;
    actions.setSelected("dpf", true);
    actions.setUnit("speed", "mph");
    actions.setUnit("temperature", "°F");
    actions.chooseStyle("rpm", "digital");
    actions.chooseSize("rpm", "1x1");
    expect(notices).toEqual([
      ["Dashboard updated, but settings could not be saved on this device.", true],
      ["Speed units updated, but the preference could not be saved.", true],
      ["Temperature units updated, but the preference could not be saved.", true],
      ["Widget style updated, but could not be saved locally.", true],
      ["Widget size updated, but could not be saved locally.", true],
    ]);
    expect(actions.prefs.selected.has("dpf")).toBe(true);
    expect(actions.prefs.speedUnit).toBe("mph");
    expect(actions.prefs.sizes.get("rpm")).toBe("1x1");
  });

  it("restores defaults without touching the units", () => {
    const { store, actions } = setUp({
      [STORE_KEYS.widgets]: "[]",
      [STORE_KEYS.speedUnit]: "mph",
      [STORE_KEYS.styles]: '{"rpm":"bar"}',
      [STORE_KEYS.sizes]: '{"rpm":"1x1"}',
    });
    actions.restoreDefaults();
    actions.saveSelection();
    expect(actions.prefs.speedUnit).toBe("mph");
    expect([...actions.prefs.selected]).toEqual([...DEFAULT_KEYS]);
    expect(actions.prefs.styles.size + actions.prefs.sizes.size).toBe(0);
    expect(store.getItem(STORE_KEYS.styles)).toBeNull();
    expect(store.getItem(STORE_KEYS.sizes)).toBeNull();
    expect(store.getItem(STORE_KEYS.speedUnit)).toBe("mph");
  });

  it("enables known widget keys only", () => {
    const { store, actions } = setUp({ [STORE_KEYS.widgets]: '["oil"]' });
    // "oxygen" was a card of an earlier version; the other was never one.
    actions.enable(["oxygen", "fuel_rate", "oil", "not_a_reading"]);
    expect(store.getItem(STORE_KEYS.widgets)).toBe('["oil","fuel_rate"]');
  });
});
