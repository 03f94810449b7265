// The sync screen with 20 drives of 50 file errors each and the status
// changing every second, against the same screen with one drive and no
// errors, in the same run, in chromium inside the fake shell: 60 s each.
// Targets: the page's main-thread busy time (the renderer's task time)
// within 5 times that of the small screen, and no task over 50 ms on the
// large one.
import { randomUUID } from "node:crypto";
import { control, openPage, start } from "./page-harness.mjs";

const kRunMs = 60_000;
const kRatio = 5;
const kLongMs = 50;

function drives(count, errors) {
  const at = new Date().toISOString();
  return Array.from({ length: count }, (_, i) => ({
    namespaceId: randomUUID(), organizationName: `Organization ${i}`, kind: i ? "team" : "personal", driveName: i ? `Drive ${i}` : null,
    status: {
      state: errors ? "error" : "up_to_date", lastSyncedAt: at,
      errors: Array.from({ length: errors }, (_, j) => ({ path: `folder ${j}/file ${j}.txt`, message: j % 2 ? "Permission denied" : "policy:file_type_blocked", at })),
    },
  }));
}

async function measure(browser, account, list) {
  const page = await openPage(browser, account, undefined, { native: { drives: list, setUp: true } });
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((l) => l.getEntries().forEach((e) => window.__longTasks.push(e.duration))).observe({ type: "longtask" });
  });
  await page.goto("/#/sync");
  // The list shows only the rows in view; each row knows the list's length.
  await page.locator(`[data-screen="sync"] [data-testid="sync-drive"][aria-setsize="${list.length}"]`).first().waitFor({ timeout: 120_000 });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
  await page.evaluate(() => (window.__longTasks = []));
  const polls = (await page.evaluate(() => window.__FAKE_SHELL__.calls.filter((c) => c.command === "sync_status").length));

  const before = await busy();
  const begin = Date.now();
  for (let tick = 1; Date.now() - begin < kRunMs; tick++) {
    // The native side's status moves on: counts, and the newest error's time.
    await page.evaluate((tick) => {
      const native = window.__FAKE_SHELL__.native;
      for (const d of native.state.drives) {
        Object.assign(d.status, { uploads: tick % 7, downloads: tick % 5, pending: tick % 11, lastSyncedAt: new Date().toISOString() });
        if (d.status.errors.length) d.status.errors[0] = { ...d.status.errors[0], at: new Date().toISOString() };
      }
      native.publish();
    }, tick);
    const next = begin + tick * 1000;
    await new Promise((r) => setTimeout(r, Math.max(0, next - Date.now())));
  }
  const seconds = (Date.now() - begin) / 1000;
  const taskS = (await busy()) - before;
  const longTasks = await page.evaluate(() => window.__longTasks);
  const after = await page.evaluate(() => window.__FAKE_SHELL__.calls.filter((c) => c.command === "sync_status").length);
  await page.context().close();
  return { taskS, seconds, longTasks, pollsPerS: (after - polls) / seconds };
}

const run = await start();
try {
  const account = await control("accounts");
  const large = await measure(run.browser, account, drives(20, 50));
  const small = await measure(run.browser, account, drives(1, 0));
  const ratio = large.taskS / Math.max(small.taskS, 1e-3);
  const longest = Math.max(0, ...large.longTasks);
  const line = (name, r) => `${name}: main thread busy ${(r.taskS * 1000).toFixed(0)} ms in ${r.seconds.toFixed(0)} s, ${r.pollsPerS.toFixed(1)} status polls/s, ${r.longTasks.length} tasks over ${kLongMs} ms`;
  console.log(line("20 drives × 50 errors", large));
  console.log(line("1 drive, no errors   ", small));
  console.log(`ratio ${ratio.toFixed(2)}x (target ≤ ${kRatio}x); longest task on the large screen ${longest.toFixed(0)} ms (target: none over ${kLongMs} ms)`);
  const met = ratio <= kRatio && large.longTasks.length === 0;
  console.log(met ? "met" : "MISSED");
  process.exitCode = met ? 0 : 1;
} finally {
  await run.stop();
}
