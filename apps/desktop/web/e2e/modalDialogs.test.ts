// The command palette and the e-mail verification dialog as a user meets
// them: over a backdrop that covers the window, the keyboard kept inside the
// dialog, the whole dialog inside the window in both languages at the
// default and the least window size, and Escape closing it.
import { expect, test, type Page } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";
import { layoutFaults } from "./layout";
import { say } from "./walkScenes";

const kSizes = [{ width: 1200, height: 800 }, { width: 800, height: 560 }];

async function checkModal(page: Page, size: { width: number; height: number }, shot: string) {
  const backdrop = page.locator(".kit-backdrop");
  await expect(backdrop).toHaveCount(1);
  const box = (await backdrop.boundingBox())!;
  expect([box.x, box.y, box.width, box.height]).toEqual([0, 0, size.width, size.height]);
  expect(await backdrop.evaluate((e) => getComputedStyle(e).backgroundColor)).not.toBe("rgba(0, 0, 0, 0)");
  expect(await layoutFaults(page, { within: ".kit-backdrop" })).toEqual([]);
  await page.screenshot({ path: shot });

  // Tabbing forwards and backwards never leaves the dialog.
  const dialog = page.getByRole("dialog");
  for (const key of ["Tab", "Tab", "Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
    await page.keyboard.press(key);
    expect(await dialog.evaluate((d) => d.contains(document.activeElement))).toBe(true);
  }
  await page.keyboard.press("Escape");
  await expect(dialog).toHaveCount(0);
}

for (const lang of ["en", "ar"] as const) {
  for (const size of kSizes) {
    test(`in ${lang} at ${size.width}×${size.height} the command palette is a modal dialog over a backdrop`, async ({ page }, info) => {
      await page.setViewportSize(size);
      const account = await control.account();
      await openInShell(page, { session: heldSession(account) }, { "drive.locale": lang });
      await page.goto("about:blank");
      await page.goto("/#/files");
      await expect(page.getByTestId("frame")).toBeVisible();
      await page.keyboard.press("Control+k");
      await expect(page.getByRole("dialog", { name: say(lang, "commandPalette.title") })).toBeVisible();
      await checkModal(page, size, info.outputPath(`palette-${lang}-${size.width}x${size.height}.png`));

      // Opened from the header's field, Escape first clears the query, then
      // closes; focus goes back to the field without opening it again.
      const field = page.getByTestId("palette-open");
      await field.click();
      await page.keyboard.type("tr");
      await page.keyboard.press("Escape");
      await expect(page.getByRole("combobox")).toHaveValue("");
      await page.keyboard.press("Escape");
      await expect(field).toBeFocused();
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await expect(page.getByRole("dialog")).toHaveCount(0);
      await page.keyboard.press("Enter");
      await expect(page.getByRole("dialog", { name: say(lang, "commandPalette.title") })).toBeVisible();
    });

    test(`in ${lang} at ${size.width}×${size.height} the e-mail verification dialog is a modal dialog over a backdrop`, async ({ page }, info) => {
      await page.setViewportSize(size);
      const account = await control.account({ emailVerified: false });
      await openInShell(page, { session: heldSession(account) }, { "drive.locale": lang });
      await page.goto("about:blank");
      await page.goto("/#/");
      await page.getByRole("button", { name: say(lang, "account.verify.open"), exact: true }).click();
      await expect(page.getByRole("dialog", { name: say(lang, "account.verify.title") })).toBeVisible();
      await checkModal(page, size, info.outputPath(`verify-${lang}-${size.width}x${size.height}.png`));
    });
  }
}
