import { expect, test } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";
import { file, openFiles } from "./drive";

test("switching the language loads its texts under the page's policy, then flips lang and dir", async ({ page }) => {
  const texts: string[] = [];
  page.on("request", (r) => {
    const m = /\/assets\/(ar|en)-[^/]+\.js$/.exec(r.url());
    if (m) texts.push(m[1]!);
  });
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { violations: string[] }).violations = seen;
    document.addEventListener("securitypolicyviolation", (e) => seen.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) }, {});
  await expect(page.locator("html")).toHaveAttribute("lang", "ar");
  await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
  await page.getByTestId("account-menu").click();
  expect(texts).toEqual(["ar"]);
  await page.getByRole("menuitem", { name: "English" }).click();
  await expect(page.locator("html")).toHaveAttribute("lang", "en");
  await expect(page.locator("html")).toHaveAttribute("dir", "ltr");
  expect(texts).toEqual(["ar", "en"]);
  // The choice closed the menu; open again, it offers the other language.
  await page.getByTestId("account-menu").click();
  await expect(page.getByRole("menuitem", { name: "العربية" })).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem("drive.locale"))).toBe("en");
  expect(await page.evaluate(() => (window as unknown as { violations: string[] }).violations)).toEqual([]);
});

test("a stored dark theme is on before any page module runs", async ({ page }) => {
  await page.addInitScript(() => localStorage.setItem("drive.theme", "dark"));
  await page.route("**/assets/*.js", (route) => route.abort());
  await page.goto("/");
  expect(await page.evaluate(() => [document.documentElement.classList.contains("dark"), document.documentElement.style.colorScheme])).toEqual([true, "dark"]);
});

test("system theme follows the desktop's preference", async ({ page }) => {
  await page.emulateMedia({ colorScheme: "dark" });
  await page.addInitScript(() => localStorage.setItem("drive.theme", "system"));
  await page.goto("/");
  await expect(page.locator("html")).toHaveClass(/dark/);
  await page.emulateMedia({ colorScheme: "light" });
  await expect(page.locator("html")).not.toHaveClass(/dark/);
});

test("a 429 error page counts the server's delay down before allowing a retry", async ({ page }) => {
  const account = await control.account({ name: "Rate Limited" });
  await control.fault({ accountId: account.accountId, path: "/v1/me", method: "GET", status: 429, body: { code: "too_many_requests", retryAfter: 3 }, times: 2 });
  await openInShell(page, { session: heldSession(account) });
  await expect(page.locator(".error-code")).toHaveText("429");
  const retry = page.getByRole("button", { name: /Try again/ });
  await expect(retry).toBeDisabled();
  await expect(retry).toHaveText(/Try again in [1-3] s/);
  await expect(retry).toBeEnabled({ timeout: 10_000 });
  await retry.click();
  await expect(page.getByTestId("greeting")).toContainText("Rate");
});

test("an offline failure retries by itself when the connection returns", async ({ page, context }) => {
  const account = await control.account({ name: "Back Online" });
  await page.route("**/v1/me", (route) => route.abort("internetdisconnected"));
  await openInShell(page, { session: heldSession(account) });
  await expect(page.locator(".error-page")).toHaveAttribute("data-kind", "offline");
  await page.unroute("**/v1/me");
  await context.setOffline(true);
  await context.setOffline(false);
  await expect(page.getByTestId("greeting")).toContainText("Back");
});

test("two pages in one context elect one leader for the change feed, which hands over on close", async ({ context }) => {
  const start = await control.lastSeq();
  const account = await control.account();
  const first = await context.newPage();
  await openInShell(first, { session: heldSession(account) });
  await expect(first.getByTestId("frame")).toBeVisible();
  const second = await context.newPage();
  await openInShell(second, { session: heldSession(account) });
  await expect(second.getByTestId("frame")).toBeVisible();
  // Counted from the test's own start in the service's log, so that the
  // requests of other tests sharing the service are left out.
  const waits = async () =>
    (await control.requests(start)).filter((r) => r.path === `/v1/namespaces/${account.personalId}/changes/wait`).length;
  await expect.poll(waits).toBe(1);
  const locks = () => first.evaluate(async (name) => {
    const state = await navigator.locks.query();
    const of = (list: LockInfo[] | undefined) => (list ?? []).filter((l) => l.name === name).length;
    return [of(state.held), of(state.pending)];
  }, `ulo-drive:changes:${account.personalId}`);
  await expect.poll(locks).toEqual([1, 1]);
  await first.close();
  await expect.poll(waits).toBe(2);
});

test("a hidden window holds no long poll, and a change made while hidden shows once it is shown", async ({ page }) => {
  const account = await control.account();
  const feed = `/v1/namespaces/${account.personalId}/changes/wait`;
  let open = 0;
  let asked = 0;
  const ours = (r: { url(): string }) => new URL(r.url()).pathname === feed;
  page.on("request", (r) => {
    if (!ours(r)) return;
    open++;
    asked++;
  });
  page.on("requestfinished", (r) => void (ours(r) && open--));
  page.on("requestfailed", (r) => void (ours(r) && open--));
  const setShown = (shown: boolean) =>
    page.evaluate((to) => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (to ? "visible" : "hidden") });
      document.dispatchEvent(new Event("visibilitychange"));
    }, shown);
  await openFiles(page, account);
  await expect(page.getByTestId("frame")).toBeVisible();
  await expect.poll(() => open).toBe(1);

  await setShown(false);
  await expect.poll(() => open).toBe(0);
  const askedBefore = asked;
  await file(account, "made-while-hidden.txt", "x");
  expect(await page.getByText("made-while-hidden.txt").count()).toBe(0);
  expect(asked).toBe(askedBefore);

  await setShown(true);
  await expect(page.getByText("made-while-hidden.txt")).toBeVisible();
  await expect.poll(() => open).toBe(1);
});
