// The Debian package from CPack: the installed tree, run-time dependencies found by
// dpkg-shlibdeps, and no lintian error or warning.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { INSTALLED_FILES } from "./lib/installed.mjs";

const run = (command, args) =>
  spawnSync(command, args, { encoding: "utf8", env: { ...process.env, LC_ALL: "C.UTF-8" } });

let folder;
let deb;
before(() => {
  // A folder of its own, so the check leaves the build tree's own `make package` output alone.
  folder = mkdtempSync(join(tmpdir(), "zelk-package-"));
  const cpack = run(process.env.ZELK_CPACK, ["--config", process.env.ZELK_CPACK_CONFIG, "-B", folder]);
  assert.equal(cpack.status, 0, cpack.stdout + cpack.stderr);
  const debs = readdirSync(folder).filter((name) => name.endsWith(".deb"));
  assert.equal(debs.length, 1, debs.join(" "));
  deb = join(folder, debs[0]);
});
after(() => rmSync(folder, { recursive: true, force: true }));

test("the package holds the installed tree under /usr", () => {
  const contents = run("dpkg-deb", ["--contents", deb]);
  assert.equal(contents.status, 0, contents.stderr);
  const files = contents.stdout
    .split("\n")
    .filter((line) => line && !line.startsWith("d"))
    .map((line) =>
      line
        .split(/\s+/)
        .at(-1)
        .replace(/^\.\/usr\//, ""),
    );
  assert.deepEqual(files.sort(), [...INSTALLED_FILES].sort());
});

test("the dependencies are the libraries dpkg-shlibdeps found in the binaries", () => {
  const depends = run("dpkg-deb", ["--field", deb, "Depends"]).stdout.trim().split(", ");
  const names = depends.map((entry) => entry.split(" ")[0]);
  for (const library of ["libc6", "libstdc++6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libserialport0", "libbrotli1"]) {
    assert.ok(names.includes(library), `${library} in ${depends.join(", ")}`);
  }
  // The minimum versions come from the symbols the binaries use, which only shlibdeps knows.
  assert.match(depends.find((entry) => entry.startsWith("libc6 ")) ?? "", /^libc6 \(>= \d[^)]*\)$/);
});

test("lintian finds no error and no warning in the package", () => {
  const lintian = run("lintian", ["--fail-on", "error,warning", "--tag-display-limit", "0", deb]);
  assert.equal(lintian.status, 0, lintian.stdout + lintian.stderr);
  assert.doesNotMatch(lintian.stdout, /^[EW]: /m);
});
