// Per-thread CPU and wake-ups of a process, from /proc, for benchmarks that say where the time goes.
import { readdirSync, readFileSync } from "node:fs";

// CPU ticks and wake-ups (voluntary context switches) of each thread of a process, by name. The
// process's own thread (the page's, in the web process) is told apart from the helper threads
// that keep its name because nobody named them.
export function threads(pid) {
  const byName = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
      const own = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const name = tid === String(pid) ? `${own} (main)` : own;
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const wakes = Number(
        /voluntary_ctxt_switches:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/task/${tid}/status`, "utf8"))[1],
      );
      const sum = byName.get(name) ?? { ticks: 0, wakes: 0 };
      sum.ticks += Number(fields[11]) + Number(fields[12]);
      sum.wakes += wakes;
      byName.set(name, sum);
    } catch {
      // The thread ended while it was read.
    }
  }
  return byName;
}
// Each thread's share of a core and wake-ups per second between two readings; the busy ones.
export function threadText(before, after, seconds) {
  const rows = [];
  for (const [name, end] of after) {
    const start = before.get(name) ?? { ticks: 0, wakes: 0 };
    const cpu = (end.ticks - start.ticks) / seconds; // ticks are 1/100 s: this is a per cent
    const wakes = (end.wakes - start.wakes) / seconds;
    if (cpu >= 0.05 || wakes >= 5) rows.push(`${name} ${cpu.toFixed(2)} % ${wakes.toFixed(0)}/s`);
  }
  return rows.join(", ");
}
