// A shown page that is up to date stays still between polls: no frame is
// drawn, nothing renders, nothing animates. Frames are counted from the
// browser's own trace (a counter in the page would itself ask for frames),
// React commits through the devtools hook, and the window is a number of
// "sync_status" polls, never a fixed time. Waits poll from the test side:
// a page-side wait on animation frames would draw the frames it counts.
import { expect, test, type CDPSession, type Page } from "@playwright/test";
import { control, heldSession, openInShell, shellCalls } from "./fixtures";

const id = (i: number) => `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
const polls = async (page: Page) => (await shellCalls(page)).filter((c) => c.command === "sync_status").length;

// Commits and DOM changes since the page started.
function watchPage() {
  const w = window as unknown as { __still: { commits: number; changes: string[] } };
  w.__still = { commits: 0, changes: [] };
  (window as unknown as Record<string, unknown>).__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true, isDisabled: false, renderers: new Map(), inject: () => 1, checkDCE: () => undefined,
    onCommitFiberRoot: () => { w.__still.commits += 1; }, onCommitFiberUnmount: () => undefined, onPostCommitFiberRoot: () => undefined,
  };
  new MutationObserver((records) => {
    for (const r of records) w.__still.changes.push(`${r.type} ${r.attributeName ?? ""} <${(r.target as Element).nodeName}>`);
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
}

const still = (page: Page) => page.evaluate(() => (window as unknown as { __still: { commits: number; changes: string[] } }).__still);

async function traced<T>(cdp: CDPSession, during: () => Promise<T>): Promise<string[]> {
  const names: string[] = [];
  cdp.on("Tracing.dataCollected", (e) => { for (const v of e.value as Array<{ name: string }>) names.push(v.name); });
  await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline.frame", transferMode: "ReportEvents" });
  await during();
  const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.end");
  await done;
  return names;
}

// The native side's session averages change every second after a sync; the
// frame's views do not show them, so a new average renders nothing there.
const moveAverages = (page: Page, ids: string[], k: number) => page.evaluate(([list, step]) => {
  const native = (window as unknown as { __FAKE_SHELL_CONFIG__: { native: { speeds?: Record<string, unknown> } } }).__FAKE_SHELL_CONFIG__.native;
  native.speeds = Object.fromEntries((list as string[]).map((i) => [i, { upload: 0, download: 0, averageUpload: Math.round(1e6 / (10 + (step as number))), averageDownload: 0 }]));
}, [ids, k] as const);

// A drive's file errors, long enough ago that their "3 days ago" holds for
// the whole test: the list's clock has nothing to move on.
const oldErrors = () => [1, 2, 3].map((n) => ({ path: `/a/${n}.txt`, message: "infected", at: new Date(Date.now() - 3 * 86400_000).toISOString() }));

for (const [where, route, moving, erring] of [
  ["home", "/", true, false], ["the sync screen", "/#/sync", false, false], ["the sync screen showing file errors", "/#/sync", false, true],
] as const) {
  for (const count of [1, 10]) {
    test(`${where} with ${count} ${erring ? "" : "up-to-date "}drive(s) draws and renders nothing over several polls`, async ({ page }) => {
      await page.addInitScript(watchPage);
      const account = await control.account();
      const drives = Array.from({ length: count }, (_, i) => ({
        namespaceId: id(i), organizationName: `Org ${i}`, kind: "team", driveName: `Drive ${i}`,
        status: erring && i === 0 ? { state: "error", message: "infected", errors: oldErrors() } : { state: "up_to_date", errors: [] },
      }));
      await openInShell(page, { session: heldSession(account), native: { drives } });
      if (route !== "/") await page.goto(route);
      if (erring) await expect(page.getByText("3 days ago").first()).toBeVisible();
      else await expect(page.getByTestId("sync-indicator")).toHaveText("Up to date");
      // Let the first answers and the screen's own queries settle: a whole
      // round of polls by every view with no commit.
      await expect(async () => {
        const before = (await still(page)).commits;
        const from = await polls(page);
        await expect.poll(() => polls(page), { intervals: [100] }).toBeGreaterThanOrEqual(from + 4);
        expect((await still(page)).commits, "the page renders on every poll").toBe(before);
      }).toPass({ timeout: 60_000 });

      const cdp = await page.context().newCDPSession(page);
      const before = await still(page);
      const from = await polls(page);
      const names = await traced(cdp, async () => {
        for (let k = 1; k <= 4; k += 1) {
          if (moving) await moveAverages(page, drives.map((d) => d.namespaceId), k);
          await expect.poll(() => polls(page), { intervals: [100] }).toBeGreaterThanOrEqual(from + 3 * k);
        }
      });
      const after = await still(page);
      expect(after.changes.slice(before.changes.length)).toEqual([]);
      expect(after.commits - before.commits).toBe(0);
      expect(names.filter((n) => n === "BeginMainThreadFrame" || n === "Paint")).toEqual([]);
      expect(await page.evaluate(() => document.getAnimations().filter((a) => a.playState === "running").length)).toBe(0);
    });
  }
}
