// Losing the current organization while the page runs: a 404 on one of its
// drives makes the frame fetch the organization list again at once, which
// drops the organization's cached data, shows the notice and goes home.
import { expect, test, type Page } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";

const go = (page: Page, hash: string) => page.evaluate((h) => (window.location.hash = h), hash);

test("a 404 on the current organization's drive notices the removal at once", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) });
  await go(page, `#/files?drive=${account.personalId}`);
  await expect(page.getByTestId("org-name")).not.toHaveText("");
  const listed = (await control.requests()).filter((r) => r.path === "/v1/organizations").length;

  await control.post("remove-member", { organizationId: account.organizationId, accountId: account.accountId });
  // A folder not listed yet: its listing is fetched and answered 404.
  await go(page, `#/folders/${account.teamId}?drive=${account.teamId}`);
  await expect(page.getByTestId("org-loss")).toHaveText(/You were removed from .+\./);
  const log = await control.requests();
  expect(log.filter((r) => r.path === "/v1/organizations").length).toBeGreaterThan(listed);
  await expect(page.locator('[data-screen="home"]')).toBeVisible();
  await expect(page.getByTestId("org-name")).toHaveText("");

  await page.getByTestId("org-loss").getByRole("button", { name: "Dismiss" }).click();
  await expect(page.getByTestId("org-loss")).toHaveCount(0);
});

test("an organization gone while the page was closed is noticed at start, without its name", async ({ page }) => {
  const account = await control.account();
  await control.post("remove-member", { organizationId: account.organizationId, accountId: account.accountId });
  await openInShell(page, { session: heldSession(account) }, { "drive.locale": "en", "drive.organization": account.organizationId });
  await expect(page.getByTestId("org-loss")).toContainText("You were removed from an organization.");
});

test("a leave marked by the organization screen shows the left notice and consumes the mark", async ({ page }) => {
  const account = await control.account();
  await page.addInitScript((id) => sessionStorage.setItem("drive.leavingOrganizations", JSON.stringify([id])), account.organizationId);
  await openInShell(page, { session: heldSession(account) });
  await go(page, `#/files?drive=${account.personalId}`);
  await expect(page.getByTestId("org-name")).not.toHaveText("");

  await control.post("remove-member", { organizationId: account.organizationId, accountId: account.accountId });
  await go(page, `#/folders/${account.teamId}?drive=${account.teamId}`);
  await expect(page.getByTestId("org-loss")).toHaveText(/You left the organization\./);
  expect(await page.evaluate(() => sessionStorage.getItem("drive.leavingOrganizations"))).toBeNull();
});
