// Chunking one cached 256 MiB random file in one run: the chunker module in
// a chromium worker through the page's worker (its stream reads included),
// the same module in Node, and the native chunker. Target: chromium at
// least 1/12 of native speed. Run after `vite build` and with
// chunker_bench built (make bench does both).
import { execFileSync } from "node:child_process";
import { randomFillSync } from "node:crypto";
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "@playwright/test";
import { chunkPath, coreFrom } from "../test/agreement/chunk.mjs";
import { serveStatic } from "./static-server.mjs";

const here = import.meta.dirname;
const dist = resolve(here, "../../dist");
const native = resolve(here, "../../../../build/default/drive-core/chunker/chunker_bench");
const wasm = resolve(here, "../src/generated/drive_core.wasm");
const kMiB = 256;
const kRatio = 12;

const dir = mkdtempSync(join(tmpdir(), "chunk-speed-"));
const path = join(dir, "random.bin");
const bytes = Buffer.alloc(kMiB << 20);
randomFillSync(bytes);
writeFileSync(path, bytes);

const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;
try {
  execFileSync(native, [path, "--json"], { maxBuffer: 1 << 26 }); // warms the page cache
  let start = process.hrtime.bigint();
  const nativeJson = execFileSync(native, [path, "--json"], { encoding: "utf8", maxBuffer: 1 << 26 }).trim();
  const nativeS = seconds(start);

  const core = coreFrom(wasm);
  start = process.hrtime.bigint();
  chunkPath(core, path);
  const nodeS = seconds(start);

  // The page's worker from dist, on a blank page of the same origin.
  const server = await serveStatic(dist, { "/bench.html": '<input type="file">' });
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium" });
  let chromiumS;
  let reads;
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/bench.html`);
    await page.setInputFiles("input", path);
    const worker = "/assets/" + readdirSync(join(dist, "assets")).find((n) => /^worker-.*\.js$/.test(n));
    const out = await page.evaluate(async (worker) => {
      const file = document.querySelector("input").files[0];
      const w = new Worker(worker, { type: "module", name: "drive-core" });
      const ask = (id, f) => new Promise((r) => {
        w.addEventListener("message", (e) => e.data.id === id && r(e.data));
        w.postMessage({ id, file: f });
      });
      await ask(0, new File([new Uint8Array(1)], "warm"));
      const start = performance.now();
      const reply = await ask(1, file);
      const chunk = (performance.now() - start) / 1000;
      // The reads alone, as the worker does them: the file's byte stream
      // into one reused buffer.
      const readStart = performance.now();
      const reader = file.stream().getReader({ mode: "byob" });
      for (let buf = new ArrayBuffer(12 << 20); ;) {
        const { done, value } = await reader.read(new Uint8Array(buf));
        if (done) break;
        buf = value.buffer;
      }
      const readS = (performance.now() - readStart) / 1000;
      w.terminate();
      if (!reply.ok) throw new Error(reply.error);
      return { chunk, readS };
    }, worker);
    chromiumS = out.chunk;
    reads = out.readS;
  } finally {
    await browser.close();
    server.close();
  }

  const blocks = JSON.parse(nativeJson).blocks?.length;
  const mbs = (s) => (kMiB / s).toFixed(0).padStart(5);
  console.log(`file: ${kMiB} MiB random, page cache; ${blocks} blocks`);
  console.log(`native chunker   ${nativeS.toFixed(2)} s  ${mbs(nativeS)} MiB/s`);
  console.log(`module in Node   ${nodeS.toFixed(2)} s  ${mbs(nodeS)} MiB/s`);
  console.log(`module, chromium ${chromiumS.toFixed(2)} s  ${mbs(chromiumS)} MiB/s (the stream reads alone: ${reads.toFixed(2)} s)`);
  const met = chromiumS <= nativeS * kRatio;
  console.log(`chromium / native: ${(chromiumS / nativeS).toFixed(1)}x (target <= ${kRatio}x) ${met ? "met" : "MISSED"}`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
