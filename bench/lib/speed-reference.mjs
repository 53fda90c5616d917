// A figure for how fast this machine runs the page right now, printed before a bench's own
// figures so that they can be read against it.
export async function printSpeedReference(driver) {
  const [ms] = await driver.executeScript(`
    const t0 = performance.now();
    let x = 0;
    for (let i = 0; i < 2e7; i += 1) x = (x + i) % 1000003;
    return [performance.now() - t0, x];`);
  console.log(`speed reference: 2e7 loop steps in ${ms.toFixed(0)} ms`);
}
