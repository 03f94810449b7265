// The open folder while a second device makes 1,000 changes a minute (a
// new folder every 60 ms, for 30 s), in chromium. Targets: the folder's
// listing completes at least every 5 s and, 5 s after the last change,
// shows every change; the page's requests per change stay at most the
// number of refreshed queries it has open (one refetch of each per change
// at worst).
import { control, openPage, start } from "./page-harness.mjs";

const kEveryMs = 60;
const kRunMs = 30_000;
const kGapMs = 5_000;

const run = await start();
try {
  const account = await control("accounts");
  const page = await openPage(run.browser, account);
  await page.goto("/#/files");
  await page.getByTestId("files-empty").waitFor({ timeout: 120_000 });

  const listings = [];
  const refetches = new Map();
  const watching = { on: true };
  page.on("requestfinished", (request) => {
    if (!watching.on || request.method() !== "GET") return;
    const path = new URL(request.url()).pathname;
    if (path.endsWith("/changes/wait")) return;
    const key = path.replace(/[0-9a-f]{8}-[0-9a-f-]{27}/gi, "{id}");
    refetches.set(key, (refetches.get(key) ?? 0) + 1);
    if (path.endsWith("/children")) listings.push(Date.now());
  });

  const begin = Date.now();
  let changes = 0;
  while (Date.now() - begin < kRunMs) {
    const due = begin + changes * kEveryMs;
    if (due > Date.now()) await new Promise((r) => setTimeout(r, due - Date.now()));
    await control("second-device", { namespaceId: account.personalId, deviceId: account.otherDeviceId, folders: 1, prefix: `change ${changes}` });
    changes++;
  }
  const end = Date.now();
  const shown = await page.getByTestId("item-count").filter({ hasText: `${changes} items` }).waitFor({ timeout: kGapMs }).then(() => Date.now() - end, () => null);
  watching.on = false;

  const marks = [begin, ...listings.filter((t) => t <= end), end];
  const longestGap = Math.max(...marks.slice(1).map((t, i) => t - marks[i]));
  const total = [...refetches.values()].reduce((a, b) => a + b, 0);
  const perChange = total / changes;
  console.log(`folder changes: ${changes} changes in ${((end - begin) / 1000).toFixed(1)} s, ${listings.length} listings, longest gap ${longestGap} ms (target ≤ ${kGapMs} ms)`);
  console.log(`all changes shown ${shown === null ? "not within 5 s" : `${shown} ms after the last`}; ${total} requests for ${refetches.size} refreshed queries, ${perChange.toFixed(2)} per change (target ≤ ${refetches.size})`);
  for (const [key, n] of refetches) console.log(`  ${n} × ${key}`);
  process.exitCode = longestGap <= kGapMs && shown !== null && perChange <= refetches.size ? 0 : 1;
} finally {
  await run.stop();
}
