// The home screen at the smallest window in Arabic: the header's search
// hint shows whole, the quick links keep clear of the heading under them,
// and today's date is written in the language's digits like every number.
import { expect, test } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";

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
