import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import * as commands from "../../protocol/commands";

// The command words and built texts, declared once for both sides; the backend's grammar test holds
// its parser to the same file.
const declared = JSON.parse(readFileSync(new URL("../../../interface-commands.json", import.meta.url), "utf8")) as {
  longest: number;
  words: Record<string, string>;
  built: {
    word: string;
    text: string;
    ecu?: number;
    pageIndex?: number;
    mask?: number;
    request?: string;
    header?: number;
    periodMs?: number;
  }[];
};

function build(entry: (typeof declared.built)[number]): string | undefined {
  const { ecu = 0, pageIndex = 0, mask = 0, request = "", header = 0, periodMs = 0 } = entry;
  switch (entry.word) {
    case "MASK":
      return commands.maskCommand(ecu, pageIndex, mask);
    case "RAW":
      return commands.rawCommand(request);
    case "CUSTOM CLEAR":
      return commands.customCommands([])[0];
    case "CUSTOM":
      return commands.customCommands([{ header, request, periodMs }])[1];
    case "CUSTOM TEST":
      return commands.customTestCommand(header, request);
  }
  return undefined;
}

describe("the command words the page and the backend share", () => {
  it("sends exactly the declared words", () => {
    const words = Object.fromEntries(Object.entries(commands).filter(([, value]) => typeof value === "string"));
    expect(words).toEqual(declared.words);
    expect(commands.COMMAND_MAX_LENGTH).toBe(declared.longest);
  });

  it("builds each declared text", () => {
    for (const entry of declared.built) expect(build(entry), entry.text).toBe(entry.text);
  });
});
