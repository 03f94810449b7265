// The home screen at the smallest window in Arabic: the header's search
// hint shows whole, the quick links keep clear of the heading under them,
// today's date is written in the language's digits like every number, and a
// recent file's long date is shown whole.
import { expect, test } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";
import { file } from "./drive";

test("home at 800×560 in Arabic: a whole search hint, room under the quick links, the date in Arabic-Indic digits", async ({ page }) => {
  const account = await control.account({ name: "Salma Haddad" });
  await page.setViewportSize({ width: 800, height: 560 });
  await openInShell(page, { session: heldSession(account) }, { "drive.locale": "ar" });
  await expect(page.getByTestId("greeting")).toHaveText("مرحبًا، Salma");

  // The hint clips with an ellipsis when it has no room: its whole width fits inside its box.
  const hint = await page.getByTestId("palette-open").locator(".search-hint").evaluate((e) => ({ text: e.scrollWidth, room: e.clientWidth }));
  expect(hint.text).toBeLessThanOrEqual(hint.room);

  const links = (await page.getByRole("navigation", { name: "إجراءات سريعة" }).boundingBox())!;
  const heading = (await page.getByTestId("home-recent").getByRole("heading").boundingBox())!;
  expect(heading.y - (links.y + links.height)).toBeGreaterThanOrEqual(8);

  const date = page.getByTestId("home-date");
  await expect(date).toHaveText(/[٠-٩]/);
  await expect(date).not.toHaveText(/[0-9]/);
});

// Beside a section's panel the header has least room: the hint still shows whole.
for (const lang of ["en", "ar"] as const) {
  test(`in ${lang} at 800×560 the header's search hint shows whole beside a section's panel`, async ({ page }) => {
    const account = await control.account({ name: "Salma Haddad" });
    await page.setViewportSize({ width: 800, height: 560 });
    await openInShell(page, { session: heldSession(account) }, { "drive.locale": lang });
    await page.goto("/#/conflicts");
    await expect(page.locator(".panel")).toBeVisible();
    const hint = await page.getByTestId("palette-open").locator(".search-hint").evaluate((e) => ({ text: e.scrollWidth, room: e.clientWidth }));
    expect(hint.text).toBeLessThanOrEqual(hint.room);
  });
}

test("home at 800×560 in Arabic: a recent file's date and time show whole", async ({ page }) => {
  const account = await control.account({ name: "Salma Haddad" });
  await file(account, "plan.txt", "a plan");
  await page.setViewportSize({ width: 800, height: 560 });
  await openInShell(page, { session: heldSession(account) }, { "drive.locale": "ar" });
  const date = page.getByTestId("home-recent").locator(".item-date").first();
  // Both calendars and the time, the time after the date's separator.
  await expect(date).toHaveText(/هـ.*،\s*[٠-٩]+:[٠-٩]+/);
  const cut = await date.evaluate((e) => e.scrollWidth > e.clientWidth + 0.5 || e.scrollHeight > e.clientHeight + 0.5);
  expect(cut).toBe(false);
});
