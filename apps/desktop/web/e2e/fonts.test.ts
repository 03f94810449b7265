import { expect, test } from "@playwright/test";
import { control, heldSession, openInShell } from "./fixtures";
import { visit } from "./drive";

// Form controls left with the browser's system font draw Arabic in another
// face, with its marks ("جارٍ") below where the page's own font puts them.
test("in Arabic, the files screen's fields, lists and buttons draw with the page's fonts", async ({ page }) => {
  const account = await control.account();
  await openInShell(page, { session: heldSession(account) }, { "drive.locale": "ar" });
  await visit(page, "/files");
  await expect(page.getByRole("heading", { name: "الملفات" })).toBeVisible();
  const others = await page.evaluate(() => {
    const own = getComputedStyle(document.documentElement).fontFamily;
    return [...document.querySelectorAll("input, select, textarea, button")]
      .map((e) => `${e.tagName.toLowerCase()}: ${getComputedStyle(e).fontFamily}`)
      .filter((line) => !line.endsWith(`: ${own}`));
  });
  expect(others).toEqual([]);
});
