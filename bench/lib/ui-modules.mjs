// The page's own TypeScript modules, bundled as the program bundles them and imported here, so a
// bench times the code the window runs. `source` is the exports, from paths under the repository:
//   const { LiveStore } = await importUi(`export { LiveStore } from "./ui/protocol/live-store";`);
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";

const repository = join(fileURLToPath(import.meta.url), "..", "..", "..");

export async function importUi(source) {
  const bundled = await build({
    stdin: { contents: source, resolveDir: repository, loader: "ts" },
    bundle: true,
    format: "esm",
    platform: "neutral",
    write: false,
  });
  return import(`data:text/javascript;base64,${Buffer.from(bundled.outputFiles[0].text).toString("base64")}`);
}
