// axe-core in the real window: the WCAG 2.0 and 2.1 level A and AA violations on the page as it is now.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

// Rule, impact and the offending elements of each violation.
export async function violations(app) {
  const loaded = await app.driver.executeScript("return typeof window.axe === 'object'");
  if (!loaded) await app.driver.executeScript(AXE_SOURCE);
  return app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.axe
       .run(document, { runOnly: { type: "tag", values: arguments[0] }, resultTypes: ["violations"] })
       .then((r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ")) }))),
             (e) => done([{ id: "axe failed", impact: String(e), nodes: [] }]));`,
    TAGS,
  );
}
