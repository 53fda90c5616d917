// Bundles the user interface into <out>: index.html, assets/app.js (one module script),
// assets/app.css (one stylesheet, fonts alongside), and the icon.
import { build } from "esbuild";
import { copyFile, mkdir, rm } from "node:fs/promises";
import { join, resolve } from "node:path";

const out = resolve(process.argv[2] ?? "build/ui");
const assets = join(out, "assets");
await rm(out, { recursive: true, force: true });
await mkdir(assets, { recursive: true });

const common = { bundle: true, minify: true, target: "safari16", logLevel: "warning" };

await build({
  ...common,
  entryPoints: ["ui/main.ts"],
  format: "esm",
  outfile: join(assets, "app.js"),
});

await build({
  ...common,
  entryPoints: ["ui/assets/styles.css"],
  outfile: join(assets, "app.css"),
  loader: { ".woff2": "file", ".woff": "file" },
  assetNames: "fonts/[name]",
});

await copyFile("ui/assets/index.html", join(out, "index.html"));
await copyFile("ui/assets/zelk-obd-icon.svg", join(assets, "zelk-obd-icon.svg"));
