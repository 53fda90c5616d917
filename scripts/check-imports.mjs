// Checks the user interface's dependency rules on its import statements:
//   - ui/protocol imports nothing from the other ui folders and names no feature: none of its
//     string literals is the name of a feature folder (a consumer slot, a view's owner);
//   - ui/kit imports only ui/protocol;
//   - a feature folder imports only ui/protocol, ui/kit and its own folder, never another feature;
//   - ui/shell imports no feature, except the composition root ui/shell/app.ts;
//   - the entry module ui/main.ts imports only the shell and the shared folders;
//   - only ui/shell/host.ts mentions the desktop host object;
//   - no module keeps mutable state at its top level (a top-level let or var): a feature keeps
//     its state in its instance, so two instances, or a test's fresh one, never share it;
//   - no import cycles.
// Tests (ui/test) and assets are not checked. Prints each broken rule; exits 1 if there is one.
// Run: node scripts/check-imports.mjs [ui folder]
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const COMPOSITION_ROOT = "shell/app.ts";
const HOST_MODULE = "shell/host.ts";
const HOST_OBJECT = "zelkHost";
const SHARED = new Set(["protocol", "kit"]);
const NOT_FEATURES = new Set(["protocol", "kit", "shell", "test", "assets"]);
const MODULE_STATE = /^(?:export\s+)?(?:let|var)\s+([A-Za-z_$][\w$]*)/gm;
const STRING = /(["'`])([a-z-]+)\1/g;
const IMPORT =
  /\b(?:import|export)\s+(?:type\s+)?(?:[^'"]*?\s+from\s+)?["']([^"']+)["']|\bimport\(\s*["']([^"']+)["']\s*\)/g;

// Every folder under ui that holds a feature or a part of one.
function featureNames(root, folder = root) {
  const names = new Set();
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (!statSync(path).isDirectory() || (folder === root && NOT_FEATURES.has(name))) continue;
    names.add(name);
    for (const inner of featureNames(root, path)) names.add(inner);
  }
  return names;
}

function sources(root, folder = root) {
  const files = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) {
      if (relative(root, path) !== "test" && name !== "assets") files.push(...sources(root, path));
    } else if (name.endsWith(".ts")) {
      files.push(relative(root, path).split(sep).join("/"));
    }
  }
  return files;
}

// The module an import names, relative to the ui folder, or null for a package.
function target(from, specifier, known) {
  if (!specifier.startsWith(".")) return null;
  const base = join(dirname(from), specifier).split(sep).join("/");
  for (const candidate of [base, `${base}.ts`, `${base}/index.ts`]) if (known.has(candidate)) return candidate;
  return `${base}.ts`;
}

const folderOf = (file) => (file.includes("/") ? file.slice(0, file.indexOf("/")) : "");

function allowed(from, to) {
  const [a, b] = [folderOf(from), folderOf(to)];
  if (a === b) return true;
  if (from === COMPOSITION_ROOT) return true;
  if (a === "protocol") return false;
  if (a === "") return b === "shell" || SHARED.has(b);
  if (a === "kit") return b === "protocol";
  // The shell, or a feature folder.
  return SHARED.has(b);
}

function cycles(graph) {
  const found = [];
  const state = new Map(); // 1: on the current path, 2: done
  const path = [];
  const visit = (node) => {
    state.set(node, 1);
    path.push(node);
    for (const next of graph.get(node) ?? []) {
      if (state.get(next) === 1) found.push([...path.slice(path.indexOf(next)), next].join(" → "));
      else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(node, 2);
  };
  for (const node of [...graph.keys()].sort()) if (!state.has(node)) visit(node);
  return found;
}

export function checkImports(root) {
  const files = sources(root).sort();
  const known = new Set(files);
  const graph = new Map();
  const problems = [];
  const features = featureNames(root);
  for (const file of files) {
    const text = readFileSync(join(root, file), "utf8");
    const edges = [];
    for (const match of text.matchAll(IMPORT)) {
      const to = target(file, match[1] ?? match[2], known);
      if (to === null) continue;
      edges.push(to);
      if (!allowed(file, to))
        problems.push(`${file} imports ${to}: ${folderOf(file) || "ui"} may not import ${folderOf(to) || "ui"}`);
    }
    graph.set(file, edges);
    if (folderOf(file) === "protocol") {
      for (const [, , name] of text.matchAll(STRING))
        if (features.has(name)) problems.push(`${file} names the feature "${name}": ui/protocol names none`);
    }
    if (file !== HOST_MODULE && text.includes(HOST_OBJECT))
      problems.push(`${file} mentions ${HOST_OBJECT}: only ${HOST_MODULE} may`);
    for (const [, name] of text.matchAll(MODULE_STATE))
      problems.push(`${file} keeps "${name}" at module level: state belongs in an instance`);
  }
  for (const cycle of cycles(graph)) problems.push(`import cycle: ${cycle}`);
  return problems;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), "..", "ui"));
  const problems = checkImports(root);
  for (const problem of problems) console.error(problem);
  if (problems.length) process.exit(1);
  console.log(`ui imports follow the dependency rules (${root})`);
}
