// A folder of 10,000 items against one of 100, in the same run, in
// chromium. Targets: the time from the last listing page to rendered rows
// within 2 times the small folder's (medians of 5 loads), the 95th
// percentile frame time of 100 wheel steps from end to end within 1.5
// times, and a number of row elements that does not grow with the folder
// (at most 100 at any step).
import { control, makeFolders, median, openPage, percentile, start } from "./page-harness.mjs";

const kLoads = 5;
const kSteps = 100;
const kRenderRatio = 2;
const kFrameRatio = 1.5;
const kMaxRows = 100;

// Marks the first frame that shows `count` items with rows, and keeps
// every frame's time.
function watch(count) {
  window.__frames = [];
  const expected = `${count} items`;
  const tick = () => {
    const now = performance.now();
    window.__frames.push(now);
    if (window.__rendered === undefined && document.querySelector('[data-testid="item-count"]')?.textContent === expected && document.querySelector(".item-row"))
      window.__rendered = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

async function measure(browser, count) {
  const account = await control("accounts");
  await makeFolders(account, count);
  const page = await openPage(browser, account);
  const renders = [];
  for (let i = 0; i < kLoads; i++) {
    await page.goto("about:blank");
    await page.addInitScript(watch, count);
    await page.goto("/#/files");
    await page.waitForFunction(() => window.__rendered !== undefined, null, { timeout: 120_000 });
    renders.push(await page.evaluate(() => {
      const last = Math.max(...performance.getEntriesByType("resource").filter((e) => e.name.includes("/children")).map((e) => e.responseEnd));
      return window.__rendered - last;
    }));
  }
  const list = page.getByTestId("item-list");
  const box = await list.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const step = await list.evaluate((el, steps) => Math.ceil((el.scrollHeight - el.clientHeight) / steps), kSteps);
  await page.evaluate(() => (window.__frames = []));
  let rows = 0;
  for (let i = 0; i < kSteps; i++) {
    await page.mouse.wheel(0, step);
    rows = Math.max(rows, await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(document.querySelectorAll(".item-row").length)))));
  }
  const atEnd = await list.evaluate((el) => el.scrollTop + el.clientHeight >= el.scrollHeight - 1);
  const frames = await page.evaluate(() => window.__frames.slice(1).map((t, i) => t - window.__frames[i]));
  await page.context().close();
  return { render: median(renders), frameP95: percentile(frames, 95), rows, atEnd };
}

const run = await start();
try {
  const small = await measure(run.browser, 100);
  const large = await measure(run.browser, 10_000);
  const renderRatio = large.render / Math.max(small.render, 1);
  const frameRatio = large.frameP95 / small.frameP95;
  const fmt = (r) => `rows after the last page ${r.render.toFixed(1)} ms, scrolling p95 frame ${r.frameP95.toFixed(1)} ms, at most ${r.rows} row elements${r.atEnd ? "" : " (did not reach the end)"}`;
  console.log(`files list 100 items: ${fmt(small)}`);
  console.log(`files list 10,000 items: ${fmt(large)}`);
  console.log(`render ratio ${renderRatio.toFixed(2)}x (target ≤ ${kRenderRatio}x), frame ratio ${frameRatio.toFixed(2)}x (target ≤ ${kFrameRatio}x), rows ≤ ${kMaxRows}`);
  const ok = renderRatio <= kRenderRatio && frameRatio <= kFrameRatio && large.rows <= kMaxRows && small.atEnd && large.atEnd;
  process.exitCode = ok ? 0 : 1;
} finally {
  await run.stop();
}
