// A 1 GiB random file hashed by the page's chunker worker from dist, in
// chromium: the browser's process tree (every process below this one) may
// grow by at most 128 MiB over its size before (the file is never held
// whole), and the page's main thread has no task over 50 ms meanwhile.
// Sampled every 50 ms from /proc. Run after `vite build` (make bench).
import { randomFillSync } from "node:crypto";
import { closeSync, mkdtempSync, openSync, readdirSync, rmSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "@playwright/test";
import { treeMiB } from "./process-tree.mjs";
import { serveStatic } from "./static-server.mjs";

const dist = resolve(import.meta.dirname, "../../dist");
const kMiB = 1024;
const kGrowthMiB = 128;
const kLongMs = 50;

const dir = mkdtempSync(join(tmpdir(), "hash-memory-"));
const path = join(dir, "random.bin");
const piece = Buffer.alloc(16 << 20);
const fd = openSync(path, "w");
for (let i = 0; i < kMiB / 16; i++) writeSync(fd, randomFillSync(piece));
closeSync(fd);

const server = await serveStatic(dist, { "/bench.html": '<input type="file">' });
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium" });
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/bench.html`);
  await page.setInputFiles("input", path);
  const worker = "/assets/" + readdirSync(join(dist, "assets")).find((n) => /^worker-.*\.js$/.test(n));
  await page.evaluate(async (worker) => {
    window.__longTasks = [];
    new PerformanceObserver((l) => l.getEntries().forEach((e) => window.__longTasks.push(e.duration))).observe({ type: "longtask" });
    const w = new Worker(worker, { type: "module", name: "drive-core" });
    window.__ask = (id, f) => new Promise((r) => {
      w.addEventListener("message", (e) => e.data.id === id && r(e.data));
      w.postMessage({ id, file: f });
    });
    await window.__ask(0, new File([new Uint8Array(1)], "warm"));
  }, worker);
  await new Promise((r) => setTimeout(r, 500));
  const before = treeMiB();
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, treeMiB())), 50);
  const start = Date.now();
  const reply = await page.evaluate(async () => {
    window.__longTasks = [];
    const r = await window.__ask(1, document.querySelector("input").files[0]);
    return { ok: r.ok, error: r.error, blocks: r.result?.blocks.length, longTasks: window.__longTasks };
  });
  clearInterval(sampler);
  if (!reply.ok) throw new Error(reply.error);
  const growth = peak - before;
  const longest = Math.max(0, ...reply.longTasks);
  console.log(`hashing ${kMiB} MiB in the page's worker: ${((Date.now() - start) / 1000).toFixed(1)} s, ${reply.blocks} blocks`);
  console.log(`browser process tree ${before.toFixed(0)} MiB before, peak ${peak.toFixed(0)} MiB: +${growth.toFixed(0)} MiB (target ≤ +${kGrowthMiB} MiB)`);
  console.log(`main thread: ${reply.longTasks.length} tasks over ${kLongMs} ms, longest ${longest.toFixed(0)} ms (target: none)`);
  const met = growth <= kGrowthMiB && reply.longTasks.length === 0;
  console.log(met ? "met" : "MISSED");
  process.exitCode = met ? 0 : 1;
} finally {
  await browser.close();
  server.close();
  rmSync(dir, { recursive: true, force: true });
}
