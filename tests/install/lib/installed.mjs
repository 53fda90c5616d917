// What the install rules put under the prefix, shared by the installed-tree and package checks.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";

export const ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512];

export const INSTALLED_FILES = [
  "bin/zelkobd",
  "bin/zelkobd-sim",
  "share/applications/zelkobd.desktop",
  "share/metainfo/com.zelk.obd.metainfo.xml",
  "share/icons/hicolor/scalable/apps/zelkobd.svg",
  ...ICON_SIZES.map((size) => `share/icons/hicolor/${size}x${size}/apps/zelkobd.png`),
  "share/man/man1/zelkobd.1.gz",
  "share/man/man1/zelkobd-sim.1.gz",
  "share/doc/zelkobd/copyright",
  "share/doc/zelkobd/changelog.gz",
];

// Every file (not folder) below `root`, relative to it, sorted.
export function filesUnder(root) {
  return readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => relative(root, join(entry.parentPath, entry.name)))
    .sort();
}

// Width and height from a PNG's header chunk.
export function pngSize(path) {
  const bytes = readFileSync(path);
  if (bytes.toString("latin1", 1, 4) !== "PNG") throw new Error(`${path} is not a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}
