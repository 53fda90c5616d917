// Drives the real ZelkOBD window through WebKitWebDriver. Each app gets a fresh HOME (with its
// own data, cache and Documents folders); `restart()` keeps them, so stored data survives.
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Builder, By, until } from "selenium-webdriver";

export { By, until };

const repo = resolve(import.meta.dirname, "../..");
export const buildDir = process.env.ZELK_BUILD_DIR ?? join(repo, "build");
export const binary = process.env.ZELK_BINARY ?? join(buildDir, "zelkobd");
export const simBinary = process.env.ZELK_SIM_BINARY ?? join(buildDir, "zelkobd-sim");

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.unref();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Polls `probe` until it returns a truthy value or the deadline passes.
export async function waitFor(probe, { timeout = 20000, interval = 50, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(
        `timed out waiting for ${what}; last: ${last instanceof Error ? last.message : JSON.stringify(last)}`,
      );
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

async function startDriver(env) {
  const port = await freePort();
  const child = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const url = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${url}/status`)).ok, { timeout: 10000, what: `WebKitWebDriver (${stderr})` });
  return { child, url };
}

// The web and network processes may still be writing caches as they exit: retry a busy folder,
// and leave it to the system's temporary-file cleanup if they outlast the retries. A folder left
// behind in /tmp says nothing about the program under test.
function removeHome(home) {
  try {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (error) {
    if (error?.code !== "ENOTEMPTY" && error?.code !== "EBUSY") throw error;
  }
}

export class App {
  constructor({ args = [], home, window = { width: 1440, height: 960 }, program = binary, env = {} } = {}) {
    this.args = args;
    this.extraEnv = env;
    this.program = program;
    this.ownsHome = !home;
    this.home = home ?? mkdtempSync(join(tmpdir(), "zelk-e2e-"));
    this.window = window;
    this.driver = undefined;
  }

  get env() {
    const env = { ...process.env, ...this.extraEnv, HOME: this.home };
    delete env.XDG_DATA_HOME;
    delete env.XDG_CACHE_HOME;
    delete env.XDG_CONFIG_HOME;
    delete env.XDG_DOCUMENTS_DIR;
    return env;
  }

  get documents() {
    return join(this.home, "Documents");
  }

  async start() {
    this.webdriver ??= await startDriver(this.env);
    // WebKitWebDriver waits for a program that exits at start-up instead of failing the session.
    let timer;
    const refused = new Promise((_, fail) => {
      timer = setTimeout(
        () => fail(new Error(`${this.program} ${this.args.join(" ")} did not start a session`)),
        30000,
      );
    });
    try {
      this.driver = await Promise.race([
        new Builder()
          .usingServer(this.webdriver.url)
          .withCapabilities({
            browserName: "ZelkOBD",
            "webkitgtk:browserOptions": { binary: this.program, args: ["--automation", ...this.args] },
          })
          .build(),
        refused,
      ]);
    } finally {
      clearTimeout(timer);
    }
    if (this.window) await this.driver.manage().window().setRect(this.window);
    await this.driver.wait(until.titleIs("ZelkOBD"), 15000);
    return this.driver;
  }

  // Closes the program and starts it again with the same HOME.
  async restart() {
    await this.driver.quit();
    this.driver = undefined;
    return this.start();
  }

  async stop() {
    // A program that never made its session outlives its driver: it goes too, and so does the
    // driver's stderr, which it holds open and which would keep this process waiting for it.
    const stray = this.driver ? null : this.programPid();
    try {
      if (this.driver) await this.driver.quit();
    } finally {
      this.driver = undefined;
      this.webdriver?.child.kill();
      if (stray !== null) process.kill(stray, "SIGKILL");
      this.webdriver?.child.stderr.destroy();
      this.webdriver = undefined;
      if (this.ownsHome) removeHome(this.home);
    }
  }

  // Calls a backend command through the page's bridge; resolves {ok, value} or {ok:false, error}.
  invoke(command, args = {}) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.zelkHost.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, type: typeof error }));`,
      command,
      args,
    );
  }

  // The program process that WebKitWebDriver started for this app, or null.
  programPid() {
    const parent = this.webdriver?.child.pid;
    for (const entry of readdirSync("/proc")) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        if (Number(fields[1]) === parent && stat.includes("(zelkobd)") && fields[0] !== "Z") return Number(entry);
      } catch {
        // The process ended while we looked.
      }
    }
    return null;
  }

  text(selector) {
    return this.driver.findElement(By.css(selector)).getText();
  }

  async screenshot(path) {
    const { writeFileSync } = await import("node:fs");
    writeFileSync(path, Buffer.from(await this.driver.takeScreenshot(), "base64"));
  }
}

export async function launch(options) {
  const app = new App(options);
  try {
    await app.start();
  } catch (error) {
    await app.stop().catch(() => {});
    throw error;
  }
  return app;
}
