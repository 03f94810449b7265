// 1,000 notifications pushed through the stream over one minute (one every
// 60 ms) to a page showing the bell, in chromium. Targets: the page's
// notification requests per event stay at most the number of notification
// queries it has open (one refetch of each per event at worst), and 5 s
// after the last push the bell's count is exactly the service's.
import { control, openPage, service, start } from "./page-harness.mjs";

const kEvents = 1000;
const kEveryMs = 60;
const kSettleMs = 5_000;

const run = await start();
try {
  const account = await control("accounts");
  const page = await openPage(run.browser, account);
  await page.goto("/#/");
  await page.locator("[data-testid=bell][data-live=true]").waitFor({ timeout: 120_000 });

  const queries = new Map();
  let lastUnread = null;
  const watching = { on: true };
  page.on("requestfinished", (request) => {
    const url = new URL(request.url());
    if (!watching.on || request.method() !== "GET" || !url.pathname.startsWith("/v1/notifications")) return;
    if (url.pathname.endsWith("/stream")) return;
    const key = `${url.pathname}?${url.searchParams}`;
    queries.set(key, (queries.get(key) ?? 0) + 1);
  });
  page.on("response", async (response) => {
    if (new URL(response.url()).pathname === "/v1/notifications/unread" && response.ok()) lastUnread = await response.json().catch(() => lastUnread);
  });

  const begin = Date.now();
  for (let i = 0; i < kEvents; i++) {
    const due = begin + i * kEveryMs;
    if (due > Date.now()) await new Promise((r) => setTimeout(r, due - Date.now()));
    await control("notifications", { accountId: account.accountId, organizationId: account.organizationId, event: "items_shared", data: { actor: "Ana", name: `Doc ${i}.md` } });
  }
  const end = Date.now();

  const truth = async () => {
    const r = await fetch(`${service}/v1/notifications/unread`, { headers: { Authorization: `Bearer ${account.session.accessToken}` } });
    return r.json();
  };
  const expected = await truth();
  let exact = false;
  for (const stop = Date.now() + kSettleMs; !exact && Date.now() < stop;) {
    exact = JSON.stringify(lastUnread) === JSON.stringify(expected);
    if (!exact) await new Promise((r) => setTimeout(r, 100));
  }
  watching.on = false;
  const badge = await page.getByTestId("bell-badge").textContent();

  const total = [...queries.values()].reduce((a, b) => a + b, 0);
  const perEvent = total / kEvents;
  console.log(`notification push: ${kEvents} events in ${((end - begin) / 1000).toFixed(1)} s; ${total} requests for ${queries.size} notification queries, ${perEvent.toFixed(2)} per event (target ≤ ${queries.size})`);
  for (const [key, n] of queries) console.log(`  ${n} × ${key}`);
  console.log(`bell ${exact ? "matches" : "does not match"} the service within ${kSettleMs / 1000} s of the last push (${JSON.stringify(expected)}; badge "${badge}")`);
  process.exitCode = exact && queries.size > 0 && perEvent <= queries.size ? 0 : 1;
} finally {
  await run.stop();
}
