import { describe, expect, it } from "vitest";
import { Link } from "../../shell/link";

// The link's one owner: its states, its generations and what its watchers hear.
describe("the link", () => {
  const watched = () => {
    const heard: string[] = [];
    const link = new Link(() => heard.push("changed"));
    link.watch({
      opened: () => heard.push("opened"),
      greeted: () => heard.push("greeted"),
      lost: (reason) => heard.push(`lost ${reason}`),
      takenOver: (by) => heard.push(`taken over by ${by}`),
    });
    return { link, heard };
  };

  it("runs closed → connecting → open → hello → closed, a generation for each connect", async () => {
    const { link, heard } = watched();
    const phases: string[] = [link.phase];
    await link.act(() =>
      link.open(async (generation) => {
        phases.push(`${link.phase} ${generation}`);
      }),
    );
    phases.push(link.phase);
    link.hello();
    phases.push(link.phase);
    expect(link.ended(link.generation)).toBe(true);
    phases.push(link.phase);
    expect(phases).toEqual(["closed", "connecting 1", "open", "hello", "closed"]);
    expect(heard).toEqual(["changed", "opened", "changed", "greeted"]);
  });

  it.each([
    ["a hello before the connect returned", "hello", true, ["opened", "greeted"]],
    ["a reader that ended before the connect returned", "ended", false, []],
    ["another link begun meanwhile", "again", false, []],
  ])("with %s", async (_, during, up, heard) => {
    const { link, heard: said } = watched();
    const opened = await link.open(async (generation) => {
      if (during === "hello") link.hello();
      else if (during === "ended") link.ended(generation);
      else link.begin();
    });
    expect([opened, link.up, said]).toEqual([up, up, heard]);
  });

  it("closes under a new generation, so the old link's events are not its own", async () => {
    const { link } = watched();
    await link.open(async () => {});
    const old = link.generation;
    await link.close(async () => {});
    expect([link.current(old), link.up, link.phase]).toEqual([false, false, "closed"]);
  });

  it("takes one action at a time", async () => {
    const { link } = watched();
    let release = () => {};
    const first = link.act(() => new Promise<void>((done) => (release = done)));
    expect([link.connecting, await link.act(async () => "second")]).toEqual([true, null]);
    release();
    await first;
    expect(link.connecting).toBe(false);
  });

  it("a connect that fails leaves it closed", async () => {
    const { link } = watched();
    await expect(link.open(async () => Promise.reject("busy"))).rejects.toBe("busy");
    expect([link.phase, link.up]).toEqual(["closed", false]);
  });
});
