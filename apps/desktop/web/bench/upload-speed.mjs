// Uploads against one contract service in one run, in chromium through the
// page's own client (the command palette's "Upload files" into the default
// upload folder, so chunking, the missing-blocks plan, the block PUTs and
// the commit are the page's):
//  1. one cached 256 MiB random file uploaded by the page, and the same file
//     uploaded by the engine's executor (transfer_bench --upload-to). Each
//     uploads into the personal drive of an account of its own: blocks are
//     kept per drive, so neither finds the other's blocks already stored.
//     Target: the page within 2x the engine's time.
//  2. a 1 GiB random file uploaded by the page: the browser's process tree
//     (every process below this one but the service and the page server)
//     grows by at most 128 MiB over its size with the page open and idle
//     just before the file is chosen (the file is never held whole), and
//     the page's main thread has no task over 50 ms meanwhile.
// Binds the fixed test ports: run under the ports lock (make bench does).
import { execFileSync } from "node:child_process";
import { randomFillSync } from "node:crypto";
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { control, openPage, service, start } from "./page-harness.mjs";
import { childrenExcept, treeMiB } from "./process-tree.mjs";

const engine = resolve(import.meta.dirname, "../../../../build/default/drive-core/executor/transfer_bench");
const kSpeedMiB = 256;
const kMemoryMiB = 1024;
const kRatio = 2;
const kGrowthMiB = 128;
const kLongMs = 50;

function randomFile(dir, name, mib) {
  const path = join(dir, name);
  const piece = Buffer.alloc(16 << 20);
  const fd = openSync(path, "w");
  for (let i = 0; i < mib / 16; i++) writeSync(fd, randomFillSync(piece));
  closeSync(fd);
  return path;
}

// The page of `account` uploads `path` through the palette. `watch` runs
// once the page is up and idle, just before the file is chosen, and returns
// the function that ends the watch. Resolves with the seconds from choosing
// the file to the commit's answer, the seconds of hashing (until the plan's
// request), and the main thread's long tasks meanwhile, those while hashing
// apart.
async function pageUpload(browser, account, path, watch = () => () => undefined) {
  const page = await openPage(browser, account);
  await page.goto("/#/files");
  await page.getByTestId("files-empty").waitFor({ timeout: 120_000 });
  await page.keyboard.press("Control+k");
  await page.getByTestId("palette-upload").waitFor({ state: "attached" });
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((l) => l.getEntries().forEach((e) => window.__longTasks.push({ start: e.startTime, duration: e.duration }))).observe({ type: "longtask" });
  });
  const planned = page.waitForRequest((r) => r.method() === "POST" && /\/blocks\/missing$/.test(new URL(r.url()).pathname), { timeout: 1_800_000 })
    .then(() => page.evaluate(() => performance.now()));
  planned.catch(() => undefined); // awaited only after a commit
  const committed = page.waitForResponse((r) => r.request().method() === "POST" && /\/revisions$/.test(new URL(r.url()).pathname), { timeout: 1_800_000 });
  const unwatch = await watch();
  const chosen = await page.evaluate(() => performance.now());
  const started = Date.now();
  let answer;
  try {
    await page.getByTestId("palette-upload").setInputFiles(path);
    answer = await committed;
  } finally {
    unwatch();
  }
  const seconds = (Date.now() - started) / 1000;
  if (!answer.ok()) throw new Error(`the page's commit answered ${answer.status()}`);
  const hashedAt = await planned;
  const longTasks = (await page.evaluate(() => window.__longTasks)).filter((t) => t.start >= chosen);
  await page.context().close();
  return {
    seconds,
    hashSeconds: (hashedAt - chosen) / 1000,
    longTasks: longTasks.map((t) => t.duration),
    hashingLongTasks: longTasks.filter((t) => t.start < hashedAt).map((t) => t.duration),
  };
}

const dir = mkdtempSync(join(tmpdir(), "upload-speed-"));
const run = await start();
let met = true;
try {
  const speedFile = randomFile(dir, "random-256.bin", kSpeedMiB);
  readFileSync(speedFile); // into the page cache for both uploads

  const pageAccount = await control("accounts");
  const engineAccount = await control("accounts");
  const byPage = await pageUpload(run.browser, pageAccount, speedFile);
  const byEngine = JSON.parse(execFileSync(engine, ["--upload-to", service, engineAccount.session.accessToken, engineAccount.personalId, speedFile], { encoding: "utf8" }));
  const ratio = byPage.seconds / byEngine.seconds;
  const mbs = (s) => (kSpeedMiB / s).toFixed(0);
  console.log(`upload of ${kSpeedMiB} MiB random, one service: page ${byPage.seconds.toFixed(2)} s (${mbs(byPage.seconds)} MiB/s; hashing ${byPage.hashSeconds.toFixed(2)} s), engine ${byEngine.seconds.toFixed(2)} s (${mbs(byEngine.seconds)} MiB/s)`);
  console.log(`page / engine: ${ratio.toFixed(2)}x (target <= ${kRatio}x) ${ratio <= kRatio ? "met" : "MISSED"}`);
  met &&= ratio <= kRatio;

  const bigFile = randomFile(dir, "random-1024.bin", kMemoryMiB);
  const skip = childrenExcept(/chrom/i);
  const memoryAccount = await control("accounts");
  let before = 0;
  let peak = 0;
  const big = await pageUpload(run.browser, memoryAccount, bigFile, () => {
    before = peak = treeMiB(skip);
    const sampler = setInterval(() => (peak = Math.max(peak, treeMiB(skip))), 50);
    return () => clearInterval(sampler);
  });
  const growth = peak - before;
  const longest = Math.max(0, ...big.longTasks);
  console.log(`upload of ${kMemoryMiB} MiB by the page: ${big.seconds.toFixed(1)} s; browser process tree ${before.toFixed(0)} MiB before, peak ${peak.toFixed(0)} MiB: +${growth.toFixed(0)} MiB (target <= +${kGrowthMiB} MiB) ${growth <= kGrowthMiB ? "met" : "MISSED"}`);
  console.log(`main thread while uploading: ${big.longTasks.length} tasks over ${kLongMs} ms (${big.hashingLongTasks.length} while hashing, ${big.hashSeconds.toFixed(1)} s), longest ${longest.toFixed(0)} ms (target: none) ${big.longTasks.length === 0 ? "met" : "MISSED"}`);
  met &&= growth <= kGrowthMiB && big.longTasks.length === 0;
} finally {
  await run.stop();
  rmSync(dir, { recursive: true, force: true });
}
process.exitCode = met ? 0 : 1;
