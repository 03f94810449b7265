// The change feed's refreshes while a second device makes 1,000 changes a
// minute to the current drive (a new folder every 60 ms) for two minutes,
// with the drive's folder open, in chromium. Targets: the page's requests
// per long-poll answer at most 1 + the number of active queries among the
// feed's seven refreshed keys, and each of those queries completing at
// least every 5 s (a refresh may cancel the one before, never all of them).
import { control, openPage, start } from "./page-harness.mjs";

const kEveryMs = 60;
const kRunMs = 120_000;
const kGapMs = 5_000;

// The feed's refreshed keys by the request that fills each.
const kKeys = [
  ["children", /\/nodes\/[^/]+\/children$/],
  ["ancestors", /\/ancestors$/],
  ["trash", /^\/v1\/namespaces\/[^/]+\/trash$/],
  ["shares", /^\/v1\/namespaces\/[^/]+\/shares$/],
  ["namespaces", /^\/v1\/namespaces$/],
  ["home", /^\/v1\/home(\/|$)/],
  ["organizations", /^\/v1\/organizations$/],
];
const keyOf = (path) => kKeys.find(([, re]) => re.test(path))?.[0] ?? null;

const run = await start();
try {
  const account = await control("accounts");
  const page = await openPage(run.browser, account);
  await page.goto("/#/files");
  await page.getByTestId("files-empty").waitFor({ timeout: 120_000 });

  const watching = { on: false };
  const answers = [];
  const done = new Map(); // key → completion times
  const other = new Map(); // path → count of requests outside the seven keys
  let cancelled = 0;
  page.on("requestfinished", (request) => {
    if (!watching.on) return;
    const path = new URL(request.url()).pathname;
    if (path.endsWith("/changes/wait")) return void answers.push(Date.now());
    const key = request.method() === "GET" ? keyOf(path) : null;
    if (key) done.set(key, [...(done.get(key) ?? []), Date.now()]);
    else {
      const shape = `${request.method()} ${path.replace(/[0-9a-f]{8}-[0-9a-f-]{27}/gi, "{id}")}`;
      other.set(shape, (other.get(shape) ?? 0) + 1);
    }
  });
  page.on("requestfailed", (request) => {
    if (watching.on && keyOf(new URL(request.url()).pathname)) cancelled++;
  });

  watching.on = true;
  const begin = Date.now();
  let changes = 0;
  while (Date.now() - begin < kRunMs) {
    const due = begin + changes * kEveryMs;
    if (due > Date.now()) await new Promise((r) => setTimeout(r, due - Date.now()));
    await control("second-device", { namespaceId: account.personalId, deviceId: account.otherDeviceId, folders: 1, prefix: `change ${changes}` });
    changes++;
  }
  const end = Date.now();
  watching.on = false;

  const refreshed = [...done.values()].reduce((a, t) => a + t.length, 0);
  const others = [...other.values()].reduce((a, b) => a + b, 0);
  const perAnswer = (answers.length + refreshed + others) / Math.max(answers.length, 1);
  const limit = 1 + done.size;
  const gaps = [...done].map(([key, times]) => {
    const marks = [begin, ...times.filter((t) => t <= end), end];
    return [key, times.length, Math.max(...marks.slice(1).map((t, i) => t - marks[i]))];
  });
  const longest = Math.max(...gaps.map(([, , g]) => g));
  console.log(`long-poll refresh: ${changes} changes in ${((end - begin) / 1000).toFixed(1)} s, ${answers.length} long-poll answers`);
  console.log(`${(perAnswer).toFixed(2)} requests per answer (target ≤ 1 + ${done.size} active refreshed queries = ${limit}); ${cancelled} refreshes cancelled`);
  for (const [key, n, gap] of gaps) console.log(`  ${key}: ${n} completed, longest gap ${gap} ms (target ≤ ${kGapMs} ms)`);
  for (const [shape, n] of other) console.log(`  other: ${n} × ${shape}`);
  const met = answers.length > 0 && perAnswer <= limit && longest <= kGapMs;
  console.log(met ? "met" : "MISSED");
  process.exitCode = met ? 0 : 1;
} finally {
  await run.stop();
}
