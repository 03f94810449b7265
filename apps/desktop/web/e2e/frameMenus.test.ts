// The frame's menus as a user meets them: the account menu and the bell's
// panel close on a choice, Escape, an outside click and a new route, give
// focus back to their button, and stay whole inside the window in both
// languages at the default and the least window size, over an opaque
// surface, leaving the rail in view.
import { expect, test, type Locator, type Page } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";
import { layoutFaults } from "./layout";

const kSizes = [
  { width: 1200, height: 800 },
  { width: 800, height: 560 },
] as const;

async function openFrame(page: Page, lang: "en" | "ar", size: { width: number; height: number } = kSizes[0]) {
  await page.setViewportSize(size);
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) }, { "drive.locale": lang });
  await expect(page.getByTestId("account-menu")).toBeVisible();
  return account;
}

// The box lies inside the window, and the rail beside it too.
async function expectInside(page: Page, box: Locator) {
  const size = page.viewportSize()!;
  for (const el of [box, page.locator("nav.rail")]) {
    const b = (await el.boundingBox())!;
    expect(b.x, await el.evaluate((e) => e.className)).toBeGreaterThanOrEqual(0);
    expect(b.y).toBeGreaterThanOrEqual(0);
    expect(b.x + b.width).toBeLessThanOrEqual(size.width + 0.5);
    expect(b.y + b.height).toBeLessThanOrEqual(size.height + 0.5);
  }
  expect(await layoutFaults(page)).toEqual([]);
}

// A surface one cannot see through: its own background has no transparency.
async function expectOpaque(surface: Locator) {
  const background = await surface.evaluate((e) => getComputedStyle(e).backgroundColor);
  expect(background).toMatch(/^rgb\(/);
}

// A click outside the open menu, on the organization's name once it shows.
async function outsideClick(page: Page) {
  await expect(page.getByTestId("org-name")).not.toBeEmpty();
  await page.getByTestId("org-name").click({ force: true });
}

test("the account menu closes on a choice, Escape, an outside click and a new route, giving focus back", async ({ page }) => {
  await openFrame(page, "en");
  const button = page.getByTestId("account-menu");
  const menu = page.getByRole("menu");

  await button.click();
  await page.getByRole("menuitemradio", { name: "Dark" }).click();
  await expect(menu).toHaveCount(0);
  await expect(page.locator("html")).toHaveClass(/dark/);
  await expect(button).toBeFocused();

  await button.click();
  await expect(page.getByRole("menuitemradio", { name: "Dark" })).toHaveAttribute("aria-checked", "true");
  await page.keyboard.press("Escape");
  await expect(menu).toHaveCount(0);
  await expect(button).toBeFocused();

  await button.click();
  await outsideClick(page);
  await expect(menu).toHaveCount(0);

  await button.click();
  await expect(menu).toBeVisible();
  await page.evaluate(() => (window.location.hash = "#/notifications"));
  await expect(page.locator("[data-screen=notifications]")).toBeVisible();
  await expect(menu).toHaveCount(0);
});

test("the bell's panel closes on Escape and an outside click, giving focus back", async ({ page }) => {
  const account = await openFrame(page, "en");
  await control.post("notifications", { accountId: account.accountId, organizationId: account.organizationId, event: "item_shared", data: { actor: "Ana", name: "Plan.pdf" } });
  const bell = page.getByTestId("bell");
  const panel = page.getByTestId("bell-menu");

  await bell.click();
  await expect(panel.getByTestId("notification")).toHaveCount(1);
  await page.keyboard.press("Escape");
  await expect(panel).toHaveCount(0);
  await expect(bell).toBeFocused();

  await bell.click();
  await expect(panel).toBeVisible();
  await outsideClick(page);
  await expect(panel).toHaveCount(0);

  await bell.click();
  await panel.getByTestId("notification").getByRole("button").first().click();
  await expect(panel).toHaveCount(0);
});

for (const lang of ["en", "ar"] as const) {
  for (const size of kSizes) {
    test(`in ${lang} at ${size.width}×${size.height} the bell's panel and the account menu stay inside the window, opaque, with the rail in view`, async ({ page }, info) => {
      const account = await openFrame(page, lang, size);
      for (let i = 0; i < 3; i++)
        await control.post("notifications", { accountId: account.accountId, organizationId: account.organizationId, event: "item_shared", data: { actor: "Ana", name: `A long file name for the panel's width ${i}.pdf` } });

      await page.getByTestId("bell").click();
      const panel = page.getByTestId("bell-menu");
      await expect(panel.getByTestId("notification")).toHaveCount(3);
      const surface = page.locator(".kit-popover").filter({ has: panel });
      await expectInside(page, surface);
      await expectOpaque(surface);
      await page.screenshot({ path: info.outputPath(`bell-${lang}-${size.width}x${size.height}.png`) });
      await page.keyboard.press("Escape");

      await page.getByTestId("account-menu").click();
      const menu = page.locator(".kit-popover").filter({ has: page.getByRole("menu") });
      await expect(menu).toBeVisible();
      await expectInside(page, menu);
      await expectOpaque(menu);
      await page.screenshot({ path: info.outputPath(`account-${lang}-${size.width}x${size.height}.png`) });
    });
  }
}
