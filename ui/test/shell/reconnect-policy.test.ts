import { describe, expect, it } from "vitest";
import { backoffDelay, ReconnectPolicy } from "../../shell/reconnect-policy";
import { FakeClock } from "../support/fake-clock";

describe("backoffDelay", () => {
  it.each([
    [0, 1000],
    [1, 2000],
    [2, 4000],
    [3, 8000],
    [4, 16_000],
    [5, 30_000],
    [6, 30_000],
    [40, 30_000],
    [10_000, 30_000],
  ])("attempt %i waits %i ms", (attempt, delay) => {
    expect(backoffDelay(attempt)).toBe(delay);
  });
});

// Starts a policy whose attempts fail until `succeedAt` (1-based), recording when each ran.
function policyOn(clock: FakeClock, succeedAt = Number.POSITIVE_INFINITY) {
  const start = clock.now();
  const at: number[] = [];
  const policy = new ReconnectPolicy(clock, async () => {
    at.push((clock.now() - start) / 1000);
    return at.length >= succeedAt;
  });
  policy.start();
  return { policy, at };
}

describe("ReconnectPolicy", () => {
  it("tries after 1, 2, 4 … s and then every 30 s", async () => {
    const clock = new FakeClock();
    const { at } = policyOn(clock);
    await clock.run(160_000);
    expect(at).toEqual([1, 3, 7, 15, 31, 61, 91, 121, 151]);
  });

  it("stops once an attempt succeeds", async () => {
    const clock = new FakeClock();
    const { policy, at } = policyOn(clock, 3);
    await clock.run(120_000);
    expect(at).toEqual([1, 3, 7]);
    expect(policy.active).toBe(false);
    expect(clock.pending).toBe(0);
  });

  it("a rejected attempt counts as not yet", async () => {
    const clock = new FakeClock();
    let calls = 0;
    const policy = new ReconnectPolicy(clock, async () => {
      calls += 1;
      throw "Serial port enumeration failed";
    });
    policy.start();
    await clock.run(3_000);
    expect(calls).toBe(2);
    expect(policy.active).toBe(true);
  });

  it("cancelled, it tries nothing more", async () => {
    const clock = new FakeClock();
    const { policy, at } = policyOn(clock);
    await clock.run(3_500);
    policy.cancel();
    await clock.run(120_000);
    expect(at).toEqual([1, 3]);
    expect(clock.pending).toBe(0);
  });

  it("an attempt running when cancelled schedules nothing after it", async () => {
    const clock = new FakeClock();
    let release: (done: boolean) => void = () => undefined;
    let calls = 0;
    const policy = new ReconnectPolicy(clock, () => {
      calls += 1;
      return new Promise<boolean>((done) => {
        release = done;
      });
    });
    policy.start();
    await clock.run(1_000);
    expect(calls).toBe(1);
    policy.cancel();
    release(false);
    await clock.run(120_000);
    expect(calls).toBe(1);
    expect(clock.pending).toBe(0);
  });

  it("a new start begins the schedule again at 1 s", async () => {
    const clock = new FakeClock();
    const { policy, at } = policyOn(clock);
    await clock.run(8_000);
    expect(at).toEqual([1, 3, 7]);
    policy.start();
    await clock.run(3_000);
    expect(at).toEqual([1, 3, 7, 9, 11]);
  });
});
