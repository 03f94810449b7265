// Resident memory of the processes below this one, for the page's memory
// benchmarks: /proc read at the moment of the call.
import { readdirSync, readFileSync } from "node:fs";

function processes() {
  const out = new Map(); // pid -> { parent, name }
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      out.set(Number(name), { parent, name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")) });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

// The children of this process whose names do not match `kept` (the
// service and the page server beside the browser).
export function childrenExcept(kept) {
  const out = new Set();
  for (const [pid, p] of processes()) if (p.parent === process.pid && !kept.test(p.name)) out.add(pid);
  return out;
}

// Every process descending from this one, leaving out `skip` and what is
// below them, in MiB.
export function treeMiB(skip = new Set()) {
  const all = processes();
  const counted = (pid) => {
    if (skip.has(pid)) return false;
    for (let p = all.get(pid)?.parent; p; p = all.get(p)?.parent) {
      if (skip.has(p)) return false;
      if (p === process.pid) return true;
    }
    return false;
  };
  let kib = 0;
  for (const pid of all.keys()) {
    if (!counted(pid)) continue;
    try {
      const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      kib += m ? Number(m[1]) : 0;
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}
