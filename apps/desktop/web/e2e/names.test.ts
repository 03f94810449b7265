// Names as the file screens show them: visible on every card of the grid,
// isolated from their neighbours, and with any direction control shown as
// its code point rather than obeyed.
import { expect, test, type Locator } from "@playwright/test";
import { control } from "./fixtures";
import { file, folder, openFiles, visit, tick } from "./drive";

const kPosing = "invoice\u202Efdp.exe";
const kShown = "invoice[U+202E]fdp.exe";

// The name reads as its code points and stands in a bdi of its own.
async function expectSafe(name: Locator, where: string) {
  await expect(name, where).toHaveText(kShown);
  expect(await name.evaluate((e) => e.closest("bdi") !== null), where).toBe(true);
}

test("every card of the grid shows its item's name inside the card", async ({ page }) => {
  const account = await control.account();
  await folder(account, "Projects");
  await file(account, "a-quarterly-report-whose-name-is-longer-than-any-card.txt", "x");
  await file(account, "b.txt", "12345");
  await openFiles(page, account);
  const cards = page.locator(".item-card");
  await expect(cards).toHaveCount(3);
  await expect(cards.locator(".item-name")).toHaveText(["Projects", /^a-quarterly-report/, "b.txt"]);
  for (const card of await cards.all()) {
    const name = card.locator(".item-name");
    await expect(name).toBeVisible();
    const box = (await name.boundingBox())!;
    const around = (await card.boundingBox())!;
    expect(box.height).toBeGreaterThan(10);
    expect(box.y).toBeGreaterThanOrEqual(around.y);
    expect(box.y + box.height).toBeLessThanOrEqual(around.y + around.height);
    expect(box.x).toBeGreaterThanOrEqual(around.x);
    expect(box.x + box.width).toBeLessThanOrEqual(around.x + around.width);
  }
});

test("a name cut by its card shows whole in a tooltip on hover and on keyboard focus; a name that fits shows none", async ({ page }) => {
  const account = await control.account();
  const long = "a-quarterly-report-whose-name-is-longer-than-any-card.txt";
  await file(account, long, "x");
  await file(account, "b.txt", "12345");
  await openFiles(page, account);
  const tip = page.getByRole("tooltip");
  const card = (name: string | RegExp) => page.locator(".item-card", { has: page.locator(".item-name", { hasText: name }) });
  await card(/^a-quarterly/).locator(".item-name-text").hover();
  await expect(tip).toHaveText(long);
  await card("b.txt").locator(".item-name-text").hover();
  await expect(tip).toHaveCount(0);
  await card(/^a-quarterly/).locator(".item-name").focus();
  await expect(tip).toHaveText(long);
  await page.keyboard.press("Escape");
  await expect(tip).toHaveCount(0);
});

test("a name holding U+202E reads as it is in the grid, the list, the breadcrumb, the details and the dialogs", async ({ page }) => {
  const account = await control.account();
  const posing = await folder(account, kPosing);
  await file(account, kPosing, "x", posing.id);
  await openFiles(page, account);
  await expectSafe(page.locator(".item-card .item-name-text"), "grid");
  await page.getByRole("button", { name: "List", exact: true }).click();
  await expectSafe(page.locator(".item-row .item-name-text"), "list");
  // A row reads as words apart: the name, then its date (a folder has no size).
  expect(await page.locator(".item-row").first().evaluate((e) => e.textContent)).toMatch(/^invoice\[U\+202E\]fdp\.exe \u2068.+\u2069 $/);

  await visit(page, `/folders/${posing.id}`);
  await expectSafe(page.getByTestId("breadcrumb").locator("bdi").last(), "breadcrumb");
  await tick(page, kShown);
  await page.getByTestId("selection-bar").getByRole("button", { name: "Details" }).click();
  await expectSafe(page.getByTestId("details-panel").getByRole("heading", { level: 2 }).locator("bdi"), "details");
  await page.getByTestId("details-panel").getByRole("button", { name: "Close" }).click();
  await page.getByTestId("selection-bar").getByRole("button", { name: "Delete" }).click();
  await expectSafe(page.getByTestId("delete-dialog").locator("bdi").first(), "delete dialog");
});
