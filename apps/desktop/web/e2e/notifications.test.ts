import { expect, test, type Locator, type Page } from "@playwright/test";
import type { TestAccount } from "../test/service";
import { control, heldSession, kService, openInShell, shellCalls, signInWithForm } from "./fixtures";

const push = (account: TestAccount, body: Record<string, unknown>) =>
  control.post<{ id: string }>("notifications", { accountId: account.accountId, organizationId: account.organizationId, event: "item_shared", data: { actor: "Ana", name: "Plan.pdf" }, ...body });

// A switch is flipped through its label, which draws it.
const flip = (input: Locator) => input.locator("xpath=ancestor::label[1]").click();

const shown = async (page: Page) => (await shellCalls(page)).filter((c) => c.command === "notification_show").map((c) => c.args);

async function openLive(page: Page, account: TestAccount, hash = "") {
  await openInShell(page, { session: heldSession(account) });
  if (hash) await page.evaluate((h) => (window.location.hash = h), hash);
  await expect(page.getByTestId("bell")).toHaveAttribute("data-live", "true");
}

test("a pushed notification reaches the desktop once, from the leading window only, and only with push on", async ({ context }) => {
  const account = await control.account();
  const first = await context.newPage();
  await openLive(first, account);
  const second = await context.newPage();
  await openLive(second, account);

  const a = await push(account, {});
  // The same id again on the stream.
  await control.post("notifications/event", { accountId: account.accountId, event: "notification", data: { id: a.id, organizationId: account.organizationId, type: "item_shared" } });
  await control.post("notifications/settings", {
    accountId: account.accountId,
    types: [{ type: "item_shared", inApp: true, email: true, push: true }, { type: "comment", inApp: true, email: true, push: false }],
  });
  const muted = await push(account, { event: "comment", data: { actor: "Ana", name: "Plan.pdf" } });
  const last = await push(account, { data: { actor: "Bo", name: "Budget.xlsx" } });

  const all = async () => [...(await shown(first)), ...(await shown(second))];
  await expect.poll(async () => (await all()).map((s) => s.id)).toContain(last.id);
  const ids = (await all()).map((s) => s.id);
  expect(ids.filter((id) => id === a.id)).toHaveLength(1);
  expect(ids).not.toContain(muted.id);
  const one = (await all()).find((s) => s.id === a.id)!;
  expect(String(one.title).replace(/[\u2066-\u2069]/g, "")).toBe("Ana shared “Plan.pdf” with you");
  expect(String(one.body)).toContain("organization");
  // Every show came from one window.
  expect((await shown(first)).length === 0 || (await shown(second)).length === 0).toBe(true);
});

test("reauth and reconnect events open the stream again, carrying the last event id", async ({ page }) => {
  const account = await control.account();
  await openLive(page, account);
  const ids: string[] = [];
  await page.route("**/v1/notifications/stream", async (route) => {
    ids.push(route.request().headers()["last-event-id"] ?? "");
    await route.continue();
  });
  await control.post("notifications/event", { accountId: account.accountId, event: "reauth", data: "" });
  await expect.poll(() => ids.length).toBeGreaterThanOrEqual(1);
  await expect(page.getByTestId("bell")).toHaveAttribute("data-live", "true");
  await control.post("notifications/event", { accountId: account.accountId, event: "reconnect", data: "" });
  await expect.poll(() => ids.length).toBeGreaterThanOrEqual(2);
  expect(ids.slice(0, 2)).toEqual(["1", "2"]);
});

test("the bell counts unread, lists the latest and marks all read", async ({ page }) => {
  const account = await control.account();
  for (let i = 0; i < 3; i++) await push(account, { data: { actor: "Ana", name: `File ${i}` } });
  await openLive(page, account);
  await expect(page.getByTestId("bell-badge")).toHaveText("3");
  await page.getByTestId("bell").click();
  await expect(page.getByTestId("bell-menu").getByTestId("notification")).toHaveCount(3);
  await page.getByRole("button", { name: "Mark all as read" }).click();
  await expect(page.getByTestId("bell-badge")).toHaveCount(0);
  // A new one arrives over the stream and counts at once.
  await push(account, {});
  await expect(page.getByTestId("bell-badge")).toHaveText("1");
});

test("the bell's panel says when there is nothing to show", async ({ page }) => {
  const account = await control.account();
  await openLive(page, account);
  await page.getByTestId("bell").click();
  await expect(page.getByTestId("bell-menu")).toContainText("No notifications");
});

test("the bell shows 99+ above 99 unread", async ({ page }) => {
  const account = await control.account();
  // One call: a burst of a hundred fresh connections outruns the service's
  // wait for a new connection's first request on a loaded machine.
  await push(account, { copies: 100 });
  await openInShell(page, { session: heldSession(account) });
  await expect(page.getByTestId("bell-badge")).toHaveText("99+");
});

test("the list groups by day, filters, archives and opens a notification's route", async ({ page }) => {
  const account = await control.account();
  const day = 86_400_000;
  const old = await push(account, { event: "payment_failed", createdAt: new Date(Date.now() - 5 * day).toISOString(), data: { organization: "Acme" } });
  await push(account, { event: "conflict", createdAt: new Date(Date.now() - day).toISOString(), read: true, data: { name: "notes.txt" } });
  await push(account, { data: { actor: "Ana", name: "Today.pdf" } });
  await openInShell(page, { session: heldSession(account) });
  await page.evaluate(() => (window.location.hash = "#/notifications"));
  const screen = page.locator('[data-screen="notifications"]');
  await expect(screen.getByTestId("group-today")).toBeVisible();
  await expect(screen.getByTestId("group-yesterday")).toContainText("A conflicted copy of");
  await expect(screen.getByTestId("group-earlier")).toContainText("A payment for");

  await screen.getByRole("tab", { name: "Unread" }).click();
  await expect(screen.getByTestId("notification")).toHaveCount(2);
  await screen.getByTestId("group-earlier").getByRole("button", { name: "Archive" }).click();
  await expect(screen.getByTestId("notification")).toHaveCount(1);
  await screen.getByRole("tab", { name: "Archived" }).click();
  await expect(screen.getByTestId("notification")).toHaveCount(1);
  await expect(screen.getByRole("button", { name: "Clear all" })).toBeDisabled();
  expect(old.id).toBeTruthy();

  await screen.getByRole("tab", { name: "All" }).click();
  await screen.getByTestId("group-yesterday").locator(".notification-open").click();
  await expect(page).toHaveURL(/#\/conflicts$/);
});

test("a refused preference change is rolled back with the failure's message; locked channels stay", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await page.evaluate(() => (window.location.hash = "#/settings/notifications"));
  const row = page.getByTestId("pref-comment");
  const email = row.getByRole("switch", { name: "Comments E-mail" });
  await expect(email).toBeChecked();
  await expect(page.getByTestId("pref-organization_security").getByRole("switch", { name: "Security E-mail" })).toBeDisabled();

  await control.fault({ accountId: account.accountId, path: "/v1/notification-preferences", method: "PUT", status: 500, body: { code: "internal_server_error" } });
  await flip(email);
  await expect(page.locator('[data-screen="notificationSettings"] > [role="alert"]')).toHaveText("Something went wrong");
  await expect(email).toBeChecked();

  // Turning in-app off takes push with it, and the service keeps it.
  await flip(row.getByRole("switch", { name: "Comments In app" }));
  await expect(row.getByRole("switch", { name: "Comments Desktop" })).not.toBeChecked();
  await expect(row.getByRole("switch", { name: "Comments Desktop" })).toBeDisabled();
  await page.reload();
  await expect(page.getByTestId("pref-comment").getByRole("switch", { name: "Comments In app" })).not.toBeChecked();
});

test("an owner sends an announcement, every member sees its banner until dismissed, and it can be ended", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await page.evaluate(() => (window.location.hash = "#/notifications"));
  const section = page.getByTestId("announcements");
  await section.getByLabel("Title").fill("Office closed");
  await section.getByLabel("Message").fill("Friday is a holiday.");
  await section.getByRole("button", { name: "Send announcement" }).click();
  await expect(section.getByRole("status")).toHaveText("Announcement sent.");
  await expect(section.getByLabel("Title")).toHaveValue("");
  await expect(page.getByTestId("broadcast-banner")).toContainText("Office closed");
  await page.getByTestId("broadcast-banner").getByRole("button", { name: "Dismiss" }).click();
  await expect(page.getByTestId("broadcast-banner")).toHaveCount(0);
  await page.reload();
  await expect(page.getByTestId("announcements").getByTestId("broadcast")).toContainText("Live");
  await expect(page.getByTestId("broadcast-banner")).toHaveCount(0);
  await page.getByTestId("announcements").getByRole("button", { name: "End now" }).click();
  await expect(page.getByTestId("announcements").getByTestId("broadcast")).toContainText("Ended");

  // Without the plan's announcements the owner is told so, with no form.
  await control.post("notifications/can-send", { organizationId: account.organizationId, canSend: false });
  await page.reload();
  await expect(page.getByTestId("announcements")).toContainText("Announcements come with a business plan.");
  await expect(page.getByTestId("announcements").getByLabel("Title")).toHaveCount(0);
});

test("a member sees the announcement's banner but no announcements section", async ({ page }) => {
  const owner = await control.account({ members: [{ name: "Bo Member", role: "member" }] });
  const bo = owner.members[0]!;
  const sent = await fetch(`${kService}/v1/organizations/${owner.organizationId}/broadcasts`, {
    method: "POST", headers: { Authorization: `Bearer ${owner.session.accessToken}`, "Content-Type": "application/json" },
    body: JSON.stringify({ title: "Office closed", body: "Friday", audience: "everyone", expiresAt: new Date(Date.now() + 86_400_000).toISOString() }),
  });
  expect(sent.status).toBe(201);
  await openInShell(page, {}, { "drive.locale": "en", "drive.organization": owner.organizationId });
  await signInWithForm(page, bo.email, "correct-horse-battery");
  // Signed in, the page goes home first; the route is changed after that.
  await expect(page.getByRole("heading", { name: "Hello, Bo" })).toBeVisible();
  await page.evaluate(() => (window.location.hash = "#/notifications"));
  await expect(page.locator('[data-screen="notifications"]')).toBeVisible();
  // The banner shows the announcements were read; the section stays away.
  await expect(page.getByTestId("broadcast-banner")).toContainText("Office closed");
  await expect(page.getByTestId("announcements")).toHaveCount(0);
});

test("unsubscribe reads the token once from the fragment and removes it", async ({ page }) => {
  const account = await control.account();
  const { token } = await control.post<{ token: string }>("notifications/unsubscribe-token", { accountId: account.accountId, type: "comment" });
  await openInShell(page);
  await page.evaluate((tk) => (window.location.hash = `#/unsubscribe?token=${tk}`), token);
  await expect(page.getByRole("status")).toHaveText("You will no longer get e-mails about: Comments");
  expect(await page.evaluate(() => window.location.hash)).toBe("#/unsubscribe");
  await page.evaluate(() => (window.location.hash = "#/unsubscribe"));
  await page.reload();
  await expect(page.getByRole("status")).toHaveText("This unsubscribe link is incomplete.");
});
