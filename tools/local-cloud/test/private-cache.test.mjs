// A demo user once listed another's private vehicle through a database planted where the cache
// was looked for. The cache folder is this user's own or there is no cache.
import { chmodSync, lstatSync, mkdirSync, mkdtempSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { privateCacheFolder } from "../private-cache.mjs";

let parent;
const folder = () => join(parent, `zelkobd-cache-${process.getuid()}`);
beforeEach(() => {
  parent = mkdtempSync(join(tmpdir(), "zelk-cache-test-"));
});
afterEach(() => rmSync(parent, { recursive: true, force: true }));

describe("the local service's cache folder", () => {
  it("is created for this user alone", () => {
    expect(privateCacheFolder(parent)).toBe(folder());
    expect(lstatSync(folder()).mode & 0o777).toBe(0o700);
    expect(privateCacheFolder(parent)).toBe(folder());
  });

  it.each([
    [
      "one others can write to",
      () => {
        mkdirSync(folder());
        chmodSync(folder(), 0o777);
      },
    ],
    [
      "one others can enter",
      () => {
        mkdirSync(folder());
        chmodSync(folder(), 0o755);
      },
    ],
    [
      "a link to another folder",
      () => {
        mkdirSync(join(parent, "elsewhere"), { mode: 0o700 });
        symlinkSync(join(parent, "elsewhere"), folder());
      },
    ],
  ])("is not used when someone planted %s", (_, plant) => {
    plant();
    expect(privateCacheFolder(parent)).toBeNull();
  });
});
