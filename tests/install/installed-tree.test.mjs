// What `make install` puts under the prefix (staged under DESTDIR by the install_stage fixture):
// the programs, the menu entry, the icons, the AppStream data, the manual pages and the package
// documents, each accepted by the tool that reads it on a user's system.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { gunzipSync } from "node:zlib";
import { join } from "node:path";
import { test } from "node:test";
import { filesUnder, ICON_SIZES, INSTALLED_FILES, pngSize } from "./lib/installed.mjs";

const stage = process.env.ZELK_STAGE;
const source = process.env.ZELK_SOURCE_DIR;
const usr = join(stage, "usr");
const metainfo = join(usr, "share/metainfo/com.zelk.obd.metainfo.xml");
const desktopFile = join(usr, "share/applications/zelkobd.desktop");

const run = (command, args) =>
  spawnSync(command, args, { encoding: "utf8", env: { ...process.env, LC_ALL: "C.UTF-8" } });

function assertSucceeds(result, what) {
  assert.equal(result.error, undefined, `${what}: ${result.error}`);
  assert.equal(result.status, 0, `${what}:\n${result.stdout}${result.stderr}`);
}

// The value of one key of the [Desktop Entry] group.
function desktopEntry(key) {
  const line = readFileSync(desktopFile, "utf8")
    .split("\n")
    .find((l) => l.startsWith(`${key}=`));
  return line?.slice(key.length + 1);
}

test("the install puts exactly the program's files under the prefix", () => {
  assert.deepEqual(filesUnder(usr), [...INSTALLED_FILES].sort());
});

test("each PNG icon is rendered at the size its hicolor folder names", () => {
  for (const size of ICON_SIZES) {
    assert.deepEqual(pngSize(join(usr, `share/icons/hicolor/${size}x${size}/apps/zelkobd.png`)), [size, size]);
  }
});

test("desktop-file-validate accepts the menu entry, which starts an installed program with an installed icon", () => {
  assertSucceeds(run("desktop-file-validate", [desktopFile]), "desktop-file-validate");
  assert.ok(INSTALLED_FILES.includes(`bin/${desktopEntry("Exec")}`), desktopEntry("Exec"));
  assert.ok(INSTALLED_FILES.includes(`share/icons/hicolor/scalable/apps/${desktopEntry("Icon")}.svg`));
});

test("appstreamcli validates the metainfo and the installed tree it describes", () => {
  // The screenshots are published under https URLs (README); the check does not fetch them.
  assertSucceeds(run("appstreamcli", ["validate", "--no-net", "--strict", "--pedantic", metainfo]), "validate");
  assertSucceeds(run("appstreamcli", ["validate-tree", "--no-net", "--strict", stage]), "validate-tree");
});

test("every screenshot the metainfo names is committed at the size it states", () => {
  const images = [...readFileSync(metainfo, "utf8").matchAll(/<image [^>]*width="(\d+)" height="(\d+)">([^<]+)</g)];
  assert.ok(images.length >= 1);
  for (const [, width, height, url] of images) {
    assert.match(url, /^https:\/\//);
    const file = join(source, "data/screenshots", url.split("/").at(-1));
    assert.deepEqual(pngSize(file), [Number(width), Number(height)], url);
  }
});

test("the manual pages format without warnings and have a NAME line for whatis", () => {
  for (const page of ["zelkobd", "zelkobd-sim"]) {
    const file = join(usr, `share/man/man1/${page}.1.gz`);
    const formatted = spawnSync("man", ["--warnings", "-E", "UTF-8", "-l", file], {
      encoding: "utf8",
      env: { ...process.env, LC_ALL: "C.UTF-8", MANWIDTH: "80", MAN_KEEP_STDERR: "1" },
    });
    assertSucceeds(formatted, `man ${page}`);
    assert.equal(formatted.stderr, "", page);
    assert.match(run("lexgrog", [file]).stdout, new RegExp(`: "${page} - \\S`), page);
  }
});

const manPage = (page) => gunzipSync(readFileSync(join(usr, `share/man/man1/${page}.1.gz`))).toString("utf8");
const installed = (program, args) => run(join(usr, "bin", program), args);

test("the programs, the metainfo, the changelog and the manual pages name the same version", () => {
  const version = /^zelkobd \(ZelkOBD\) (\S+)\n$/.exec(installed("zelkobd", ["--version"]).stdout)?.[1];
  assert.ok(version);
  assert.equal(installed("zelkobd-sim", ["--version"]).stdout, `zelkobd-sim (ZelkOBD) ${version}\n`);
  assert.match(readFileSync(metainfo, "utf8"), new RegExp(`<releases>\\s*<release version="${version}"`));
  const changelog = gunzipSync(readFileSync(join(usr, "share/doc/zelkobd/changelog.gz"))).toString("utf8");
  assert.ok(changelog.startsWith(`zelkobd (${version}) `), changelog.split("\n")[0]);
  for (const page of ["zelkobd", "zelkobd-sim"]) {
    assert.match(manPage(page), new RegExp(`^\\.TH \\S+ 1 "[^"]+" "ZelkOBD ${version}"`, "m"), page);
  }
});

test("each manual page documents every option its program's --help lists", () => {
  const cases = [
    // zelkobd: the long switches.
    { page: "zelkobd", options: (help) => help.match(/--[a-z]+/g) },
    // zelkobd-sim: the simulator options at the start of an indented line, and the switches.
    {
      page: "zelkobd-sim",
      options: (help) => [...help.matchAll(/^ {2}(?:-h, | {4})?(--?[a-z-]+|[a-z-]+)/gm)].map((m) => m[1]),
    },
  ];
  for (const { page, options } of cases) {
    const help = installed(page, ["--help"]);
    assertSucceeds(help, `${page} --help`);
    const listed = [...new Set(options(help.stdout))];
    assert.ok(listed.length >= 5, `${page}: ${listed.join(" ")}`);
    // troff writes a hyphen as "\-".
    const text = manPage(page).replaceAll("\\-", "-");
    for (const option of listed) assert.ok(text.includes(option), `${page}(1) lacks ${option}`);
  }
});

// The programs once came as PIE only; they carry the distribution's hardening as well.
test("both programs are built with stack protector, fortified calls, full RELRO and BIND_NOW", () => {
  for (const program of ["zelkobd", "zelkobd-sim"]) {
    const path = join(usr, "bin", program);
    const dynamic = run("readelf", ["--dynamic", "--wide", path]);
    assertSucceeds(dynamic, `readelf --dynamic ${program}`);
    assert.match(dynamic.stdout, /\(FLAGS_1\)\s+Flags:.*\bNOW\b/, `${program} binds now`);
    assert.match(run("readelf", ["--program-headers", "--wide", path]).stdout, /GNU_RELRO/, `${program} RELRO`);
    const symbols = run("readelf", ["--dyn-syms", "--wide", path]).stdout;
    assert.match(symbols, /__stack_chk_fail/, `${program} stack protector`);
    assert.match(symbols, /__\w+_chk@/, `${program} fortified calls`);
  }
});

// Every object of the program is compiled with control-flow protection (IBT, SHSTK). The linker
// marks a program only when every object in it carries the mark, the C runtime's start files
// included, so the programs are held to it where the system's own start file has it.
test("the programs' objects carry the x86 control-flow protection marks", { skip: process.arch !== "x64" }, () => {
  const marked = /x86 feature:.*\bIBT\b.*\bSHSTK\b/;
  const build = process.env.ZELK_BUILD_DIR;
  for (const library of ["base", "serial", "obd", "elm327", "sim", "main", "bridge", "shell"]) {
    const archive = join(build, `libzelk_${library}.a`);
    const members = run("ar", ["t", archive]);
    assertSucceeds(members, `ar t ${archive}`);
    const notes = run("readelf", ["--notes", "--wide", archive]).stdout;
    const count = members.stdout.trim().split("\n").length;
    assert.equal(notes.split("\n").filter((l) => marked.test(l)).length, count, `every object of ${library} is marked`);
  }
  const start = run("cc", ["-print-file-name=Scrt1.o"]).stdout.trim();
  if (!marked.test(run("readelf", ["--notes", "--wide", start]).stdout)) return;
  for (const program of ["zelkobd", "zelkobd-sim"]) {
    assert.match(run("readelf", ["--notes", "--wide", join(usr, "bin", program)]).stdout, marked, program);
  }
});
